#include "report_tool/sarif_log.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "report_tool/artifact_index.h"
#include "report_tool/row_spool.h"

namespace rs::report_tool {

namespace {

using json = nlohmann::ordered_json;

constexpr uint64_t SECTOR_BYTES = 512;

struct ExitSignal {
  int status;
  const char* name;
  int number;
};

// A run ended by a signal has the status 128 + its number.
constexpr std::array<ExitSignal, 2> EXIT_SIGNALS = {{{130, "SIGINT", 2}, {143, "SIGTERM", 15}}};

std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string percent_encoded(std::string_view text, char separator) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (unreserved(byte) || c == '/') {
      out += c;
    } else if (c == separator) {
      out += '/';
    } else {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    }
  }
  return out;
}

struct Rule {
  std::string id;
  std::string text;
  std::string engine;
  FindKind kind = FindKind::file;
  int row = -1;
};

// One run of the log, written from the finds of one run of the scanner. Its
// results and artifacts go to temporary files as they are made (a result
// names the artifacts it lies in, made before it), and are copied into the
// log once the run's rules are known, so that what is held in memory is the
// rules and an index of the artifacts.
class SarifRun {
 public:
  SarifRun(const RunRow& run, RowSpool& artifacts, RowSpool& results, ArtifactIndex& index)
      : run_(run), artifacts_(artifacts), results_(results), index_(index) {
    artifacts_.clear();
    results_.clear();
    index_.clear();
  }

  void add(const FindRow& find);
  // False when the run's results or artifacts could not be read back.
  bool write(std::ostream& out) const;

 private:
  int artifact(int parent, const std::string& uri, std::optional<uint64_t> offset = std::nullopt);
  int place_artifact(const FindRow& find);
  size_t rule(const FindRow& find);
  std::string message(const FindRow& find) const;
  std::optional<uint64_t> sector_region(const FindRow& find) const;
  json tool() const;
  json invocation() const;

  const RunRow& run_;
  RowSpool& artifacts_;
  RowSpool& results_;
  ArtifactIndex& index_;
  uint32_t artifact_count_ = 0;
  std::string last_uri_;  // of the artifact named last
  std::vector<Rule> rules_;
  std::map<std::string, size_t> rule_index_;
  RowSpool::Writer row_;
};

int SarifRun::artifact(int parent, const std::string& uri, std::optional<uint64_t> offset) {
  bool added = false;
  const uint32_t index = index_.find_or_add(parent, uri, artifact_count_, added);
  last_uri_ = uri;
  if (!added) return static_cast<int>(index);
  ++artifact_count_;
  json entry = {{"location", {{"uri", uri}}}};
  if (parent >= 0) entry["parentIndex"] = parent;
  if (offset) entry["offset"] = *offset;
  if (parent < 0) entry["roles"] = {"analysisTarget"};
  row_.clear();
  row_.text(dumped(entry));
  artifacts_.add(row_);
  return static_cast<int>(index);
}

// The chain of artifacts down to the find's file or sector; -1 when it lies
// in no file (memory without a dump, the made-up clean hard disk).
int SarifRun::place_artifact(const FindRow& find) {
  const PlaceRow& place = find.place;
  const bool mounted = !place.image.empty();
  const std::string& host = mounted ? place.image : place.host_path;
  if (host.empty()) return -1;
  int at = artifact(-1, file_uri(host));
  // Memory lies in its dump; a drive's boot sectors are told by their place
  // on the whole disk.
  if (find.kind == FindKind::memory || (find.kind == FindKind::boot_sector && !find.drive.empty())) return at;
  if (mounted && place.partition >= 0) {
    at = artifact(at, "partition-" + std::to_string(place.partition), place.offset);
  } else if (mounted && place.offset != 0) {
    at = artifact(at, "offset-" + std::to_string(place.offset), place.offset);
  }
  const std::string_view below = place.below;
  if (place.names_given) {
    size_t from = 0;
    for (size_t end = below.find(NAME_SEPARATOR); from <= below.size(); end = below.find(NAME_SEPARATOR, from)) {
      at = artifact(at, inside_uri(below.substr(from, end == std::string_view::npos ? end : end - from)));
      from = end == std::string_view::npos ? below.size() + 1 : end + 1;
    }
  } else if (!below.empty()) {
    at = artifact(at, inside_uri(below));
  }
  if (!find.partition_folder.empty()) at = artifact(at, inside_uri(find.partition_folder), find.byte_offset);
  return at;
}

size_t SarifRun::rule(const FindRow& find) {
  std::string id;
  if (find.engine.empty()) {
    static constexpr std::array<const char*, 3> TABLES = {"file-virus/", "boot-virus/", "resident-virus/"};
    id = TABLES[static_cast<size_t>(find.kind)];
    id += find.row >= 0 ? std::to_string(find.row) : find.virus;
  } else {
    id = find.engine + "/";
    if (!find.rule_namespace.empty()) id += find.rule_namespace + "/";
    id += find.virus;
  }
  const auto [found, added] = rule_index_.try_emplace(id, rules_.size());
  if (added) rules_.push_back({id, find_name(find), find.engine, find.kind, find.row});
  return found->second;
}

std::string SarifRun::message(const FindRow& find) const {
  const std::string what = find.engine.empty() ? find_name(find) : find.engine + " rule " + find.virus;
  const std::string holds = find.engine.empty() ? " holds " : " matches ";
  switch (find.kind) {
    case FindKind::file: return find.place.dos_path + holds + what + ".";
    case FindKind::boot_sector: {
      const std::string sector = find.sector == "partition" ? "partition sector" : "boot sector";
      if (!find.drive.empty()) return "The " + sector + " of drive " + find.drive + ":" + holds + what + ".";
      std::string where = find.place.dos_path;
      if (!find.partition_folder.empty()) where += "\\" + find.partition_folder;
      return "The " + sector + " of " + where + holds + what + ".";
    }
    case FindKind::memory: break;
  }
  if (find.segment.empty()) return "Memory" + holds + what + ".";
  return "Memory at segment " + find.segment + holds + what + ".";
}

// Where a boot sector lies in the last artifact of its chain: at the byte
// the record gives, of the image, or of the partition the chain ends with
// (which lies at that byte). A run of a scanner that gives no such byte is
// told as it can be: the partition sector and a floppy's boot sector at 0,
// the first sector of a partition of an image met in the walk at 0 of its
// partition. A sector of an image decoded from another form lies nowhere in
// its file.
std::optional<uint64_t> SarifRun::sector_region(const FindRow& find) const {
  if (find.byte_offset) return find.partition_folder.empty() ? *find.byte_offset : 0;
  if (!find.drive.empty() && !find.place.image_form.empty()) return std::nullopt;
  if (run_.has_containers) return std::nullopt;
  if (find.sector == "partition" || !find.partition_folder.empty() || find.drive.empty()) return 0;
  if (find.bios_drive == "00h" || find.bios_drive == "01h") return 0;
  return std::nullopt;
}

void SarifRun::add(const FindRow& find) {
  const size_t rule_at = rule(find);
  json result = {{"ruleId", rules_[rule_at].id}, {"ruleIndex", rule_at}, {"kind", "fail"}, {"level", "error"},
                 {"message", {{"text", message(find)}}}};
  json physical = json::object();
  const int at = place_artifact(find);
  if (at >= 0) physical["artifactLocation"] = {{"uri", last_uri_}, {"index", at}};
  if (find.kind == FindKind::boot_sector && at >= 0) {
    if (const auto offset = sector_region(find)) {
      physical["region"] = {{"byteOffset", *offset}, {"byteLength", SECTOR_BYTES}};
    }
  }
  if (find.kind == FindKind::memory && !find.segment.empty()) {
    uint32_t segment = 0;
    const std::string& text = find.segment;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), segment, 16);
    if (error == std::errc() && end == text.data() + text.size() && segment <= 0xFFFF) {
      const uint64_t address = uint64_t{segment} * 16;
      physical["address"] = {{"absoluteAddress", address}, {"name", text + ":0000"}};
      if (at >= 0) physical["region"] = {{"byteOffset", address}};
    }
  }
  if (!physical.empty()) result["locations"] = json::array({{{"physicalLocation", physical}}});
  json properties = json::object();
  const auto put = [&](const char* key, const std::string& text) {
    if (!text.empty()) properties[key] = text;
  };
  put("dosPath", find.place.dos_path);
  if (!find.place.below.empty()) properties["pathInside"] = below_text(find.place.below);
  put("done", find.action);
  put("why", find.reason);
  put("originalKeptAt", find.backup);
  if (!properties.empty()) result["properties"] = properties;
  row_.clear();
  row_.text(dumped(result));
  results_.add(row_);
}

json SarifRun::tool() const {
  json rules = json::array();
  static constexpr std::array<const char*, 3> TABLES = {"file", "boot", "resident"};
  for (const Rule& rule : rules_) {
    json properties = {{"engine", rule.engine.empty() ? "table" : rule.engine}};
    if (rule.engine.empty()) {
      properties["table"] = TABLES[static_cast<size_t>(rule.kind)];
      if (rule.row >= 0) properties["row"] = rule.row;
    }
    rules.push_back({{"id", rule.id}, {"shortDescription", {{"text", rule.text}}}, {"properties", properties}});
  }
  json driver = {{"name", "retroscan"}};
  if (!run_.version.empty()) driver["version"] = run_.version;
  driver["rules"] = rules;
  return {{"driver", driver}};
}

json SarifRun::invocation() const {
  const bool succeeded =
      run_.ended && run_.status && (*run_.status == 0 || *run_.status == 3 || *run_.status == 4);
  json invocation = {{"executionSuccessful", succeeded}};
  if (run_.status) {
    invocation["exitCode"] = *run_.status;
    for (const ExitSignal& signal : EXIT_SIGNALS) {
      if (signal.status != *run_.status) continue;
      invocation["exitSignalName"] = signal.name;
      invocation["exitSignalNumber"] = signal.number;
    }
  }
  if (const std::string start = utc_time(run_.started); !start.empty()) invocation["startTimeUtc"] = start;
  if (!run_.dos_words.empty()) invocation["arguments"] = run_.dos_words;
  invocation["properties"] = {{"input", run_.source}};
  return invocation;
}

bool copy_rows(const RowSpool& rows, std::ostream& out) {
  RowSpool::Reader reader(rows);
  std::string text;
  for (bool first = true; reader.next(); first = false) {
    reader.text(text);
    out << (first ? "\n" : ",\n") << text;
  }
  return !reader.failed();
}

bool SarifRun::write(std::ostream& out) const {
  out << "{\"tool\":" << dumped(tool()) << ",\"invocations\":[" << dumped(invocation()) << "],\"artifacts\":[";
  const bool artifacts = copy_rows(artifacts_, out);
  out << "],\"results\":[";
  const bool results = copy_rows(results_, out);
  out << "]}";
  return artifacts && results && artifacts_.good() && results_.good();
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

}  // namespace

std::string file_uri(std::string_view path) { return "file://" + percent_encoded(path, '/'); }

std::string inside_uri(std::string_view path) { return percent_encoded(path, '\\'); }

std::string utc_time(std::string_view local) {
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0, offset_hours = 0, offset_minutes = 0;
  char sign = 0;
  int used = 0;
  const std::string text(local);
  if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u%c%2u:%2u%n", &year, &month, &day, &hour, &minute, &second,
                  &sign, &offset_hours, &offset_minutes, &used) != 9 ||
      static_cast<size_t>(used) != text.size() || (sign != '+' && sign != '-') || month < 1 || month > 12 ||
      day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return {};
  }
  const int64_t offset = (sign == '+' ? 1 : -1) * int64_t{offset_hours * 3600 + offset_minutes * 60};
  const int64_t seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  const auto when = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&when, &utc);
  std::array<char, 32> out{};
  std::strftime(out.data(), out.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return out.data();
}

bool write_sarif_log(const Collection& collection, std::ostream& out) {
  out << "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\",\"runs\":[";
  RowSpool artifacts;
  RowSpool results;
  ArtifactIndex index;
  RowSpool::Reader finds = collection.find_rows();
  FindRow find;
  bool pending = finds.next();
  if (pending) read_row(finds, find);
  bool written = true;
  bool first = true;
  const bool runs_read = collection.each_run([&](const RunRow& run) {
    SarifRun sarif(run, artifacts, results, index);
    // Finds of no run (rows out of order) are passed over rather than
    // given to another run.
    while (pending && find.run <= run.number) {
      if (find.run == run.number) sarif.add(find);
      pending = finds.next();
      if (pending) read_row(finds, find);
    }
    out << (first ? "\n" : ",\n");
    first = false;
    written &= sarif.write(out);
  });
  out << "]}\n";
  return runs_read && written && !finds.failed();
}

}  // namespace rs::report_tool
