#include "report_tool/sarif_log.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

namespace rs::report_tool {

namespace {

using json = nlohmann::ordered_json;

constexpr uint64_t SECTOR_BYTES = 512;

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

// One artifact of a run: its URI (absolute for a host file, relative to
// its parent inside one) and where it lies in its parent.
struct Artifact {
  std::string uri;
  int parent = -1;
  std::optional<uint64_t> offset;
};

// An artifact is known by its parent and its URI; the key's text is the
// artifact's own, which a deque keeps in place.
struct ArtifactKey {
  int parent;
  std::string_view uri;
  bool operator==(const ArtifactKey&) const = default;
};

struct ArtifactKeyHash {
  size_t operator()(const ArtifactKey& key) const {
    return std::hash<std::string_view>()(key.uri) * 31 + static_cast<size_t>(key.parent);
  }
};

struct Rule {
  std::string id;
  std::string text;
  std::string engine;
  FindKind kind = FindKind::file;
  int row = -1;
};

class SarifRun {
 public:
  SarifRun(const Collection& collection, const RunRow& run) : c_(collection), run_(run) {}

  // The run with these finds. The results are made twice, once for the
  // rules and artifacts they name, which come first, and once to be
  // written, so that no more than one is held at a time.
  void write(std::ostream& out, const std::vector<const FindRow*>& finds);

 private:
  int artifact(int parent, const std::string& uri, std::optional<uint64_t> offset = std::nullopt);
  int place_artifact(const FindRow& find);
  size_t rule(const FindRow& find);
  std::string message(const FindRow& find) const;
  json result(const FindRow& find);
  json tool() const;
  json invocation() const;

  const Collection& c_;
  const RunRow& run_;
  std::deque<Artifact> artifacts_;
  std::unordered_map<ArtifactKey, int, ArtifactKeyHash> artifact_index_;
  std::vector<Rule> rules_;
  std::map<std::string, size_t> rule_index_;
};

int SarifRun::artifact(int parent, const std::string& uri, std::optional<uint64_t> offset) {
  if (const auto found = artifact_index_.find({parent, uri}); found != artifact_index_.end()) return found->second;
  const int index = static_cast<int>(artifacts_.size());
  artifacts_.push_back({uri, parent, offset});
  artifact_index_.emplace(ArtifactKey{parent, artifacts_.back().uri}, index);
  return index;
}

// The chain of artifacts down to the find's file or sector; -1 when it lies
// in no file (memory without a dump, the made-up clean hard disk).
int SarifRun::place_artifact(const FindRow& find) {
  const PlaceRow& place = find.place;
  if (find.kind == FindKind::memory) {
    return run_.memory_file.empty() ? -1 : artifact(-1, file_uri(run_.memory_file));
  }
  const bool mounted = place.image != 0;
  const std::string_view host = c_.text(mounted ? place.image : place.host_path);
  if (host.empty()) return -1;
  int at = artifact(-1, file_uri(host));
  // A drive's boot sectors are told by their place on the whole disk.
  if (find.kind == FindKind::boot_sector && find.drive) return at;
  if (mounted && place.partition >= 0) {
    at = artifact(at, "partition-" + std::to_string(place.partition), place.offset);
  } else if (mounted && place.offset != 0) {
    at = artifact(at, "offset-" + std::to_string(place.offset), place.offset);
  }
  const std::string_view below = c_.text(place.below);
  if (place.names_given) {
    size_t from = 0;
    for (size_t end = below.find(NAME_SEPARATOR); from <= below.size(); end = below.find(NAME_SEPARATOR, from)) {
      at = artifact(at, inside_uri(below.substr(from, end == std::string_view::npos ? end : end - from)));
      from = end == std::string_view::npos ? below.size() + 1 : end + 1;
    }
  } else if (!below.empty()) {
    at = artifact(at, inside_uri(below));
  }
  if (find.partition_folder) at = artifact(at, inside_uri(c_.text(find.partition_folder)));
  return at;
}

size_t SarifRun::rule(const FindRow& find) {
  const std::string_view engine = c_.text(find.engine);
  std::string id;
  if (engine.empty() || engine == "table") {
    static constexpr std::array<const char*, 3> TABLES = {"file-virus/", "boot-virus/", "resident-virus/"};
    id = TABLES[static_cast<size_t>(find.kind)];
    id += find.row >= 0 ? std::to_string(find.row) : std::string(c_.text(find.virus));
  } else {
    id = std::string(engine) + "/";
    if (find.rule_namespace) id += std::string(c_.text(find.rule_namespace)) + "/";
    id += c_.text(find.virus);
  }
  const auto [found, added] = rule_index_.try_emplace(id, rules_.size());
  if (added) rules_.push_back({id, c_.find_name(find), std::string(engine), find.kind, find.row});
  return found->second;
}

std::string SarifRun::message(const FindRow& find) const {
  const std::string name = c_.find_name(find);
  const std::string_view dos_path = c_.text(find.place.dos_path);
  switch (find.kind) {
    case FindKind::file: return std::string(dos_path) + " holds " + name + ".";
    case FindKind::boot_sector: {
      const std::string sector = c_.text(find.sector) == "partition" ? "partition sector" : "boot sector";
      if (find.drive) {
        return "The " + sector + " of drive " + std::string(c_.text(find.drive)) + ": holds " + name + ".";
      }
      std::string where(dos_path);
      if (find.partition_folder) where += "\\" + std::string(c_.text(find.partition_folder));
      return "The " + sector + " of " + where + " holds " + name + ".";
    }
    case FindKind::memory: break;
  }
  return "Memory at segment " + std::string(c_.text(find.segment)) + " holds " + name + ".";
}

// Where a boot sector lies in the last artifact of its chain: the partition
// sector and a floppy's boot sector at 0, the first sector of a partition
// of an image met in the walk at 0 of its partition, or where the record
// says. The boot sector of a hard disk's active partition, read for a
// drive's turn, has no byte offset in today's records.
std::optional<uint64_t> boot_sector_offset(const Collection& c, const FindRow& find) {
  if (find.byte_offset) return find.byte_offset;
  if (c.text(find.sector) == "partition" || find.partition_folder) return 0;
  if (!find.drive) return 0;
  const std::string_view bios = c.text(find.bios_drive);
  if (bios == "00h" || bios == "01h") return 0;
  return std::nullopt;
}

json SarifRun::result(const FindRow& find) {
  const size_t rule_at = rule(find);
  json result = {{"ruleId", rules_[rule_at].id}, {"ruleIndex", rule_at}, {"kind", "fail"}, {"level", "error"},
                 {"message", {{"text", message(find)}}}};
  json physical = json::object();
  const int at = place_artifact(find);
  if (at >= 0) physical["artifactLocation"] = {{"uri", artifacts_[static_cast<size_t>(at)].uri}, {"index", at}};
  if (find.kind == FindKind::boot_sector && at >= 0) {
    if (const auto offset = boot_sector_offset(c_, find)) {
      physical["region"] = {{"byteOffset", *offset}, {"byteLength", SECTOR_BYTES}};
    }
  }
  if (find.kind == FindKind::memory) {
    const std::string_view text = c_.text(find.segment);
    uint32_t segment = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), segment, 16);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size() && segment <= 0xFFFF) {
      const uint64_t address = uint64_t{segment} * 16;
      physical["address"] = {{"absoluteAddress", address}, {"name", std::string(text) + ":0000"}};
      if (at >= 0) physical["region"] = {{"byteOffset", address}};
    }
  }
  if (!physical.empty()) result["locations"] = json::array({{{"physicalLocation", physical}}});
  json properties = json::object();
  const auto put = [&](const char* key, TextId id) {
    if (id) properties[key] = c_.text(id);
  };
  put("dosPath", find.place.dos_path);
  if (find.place.below) properties["pathInside"] = below_text(c_.text(find.place.below));
  put("done", find.action);
  put("why", find.reason);
  put("originalKeptAt", find.backup);
  if (!properties.empty()) result["properties"] = properties;
  return result;
}

json SarifRun::tool() const {
  json rules = json::array();
  static constexpr std::array<const char*, 3> TABLES = {"file", "boot", "resident"};
  for (const Rule& rule : rules_) {
    json properties = {{"engine", rule.engine.empty() ? "table" : rule.engine}};
    if (rule.engine.empty() || rule.engine == "table") {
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
  if (run_.status) invocation["exitCode"] = *run_.status;
  if (const std::string start = utc_time(run_.started); !start.empty()) invocation["startTimeUtc"] = start;
  if (!run_.dos_words.empty()) invocation["arguments"] = run_.dos_words;
  invocation["properties"] = {{"input", run_.source}};
  return invocation;
}

void SarifRun::write(std::ostream& out, const std::vector<const FindRow*>& finds) {
  for (const FindRow* find : finds) result(*find);
  out << "{\"tool\":" << dumped(tool()) << ",\"invocations\":[" << dumped(invocation()) << "],\"artifacts\":[";
  for (size_t i = 0; i < artifacts_.size(); ++i) {
    json entry = {{"location", {{"uri", artifacts_[i].uri}}}};
    if (artifacts_[i].parent >= 0) entry["parentIndex"] = artifacts_[i].parent;
    if (artifacts_[i].offset) entry["offset"] = *artifacts_[i].offset;
    if (artifacts_[i].parent < 0) entry["roles"] = {"analysisTarget"};
    out << (i == 0 ? "\n" : ",\n") << dumped(entry);
  }
  out << "],\"results\":[";
  for (size_t i = 0; i < finds.size(); ++i) out << (i == 0 ? "\n" : ",\n") << dumped(result(*finds[i]));
  out << "]}";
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

void write_sarif_log(const Collection& collection, std::ostream& out) {
  out << "{\"$schema\":\"https://json.schemastore.org/sarif-2.1.0.json\",\"version\":\"2.1.0\",\"runs\":[";
  const auto& finds = collection.finds();
  size_t next_find = 0;
  for (size_t r = 0; r < collection.runs().size(); ++r) {
    std::vector<const FindRow*> of_run;
    while (next_find < finds.size() && finds[next_find].run == r) of_run.push_back(&finds[next_find++]);
    SarifRun run(collection, collection.runs()[r]);
    out << (r == 0 ? "\n" : ",\n");
    run.write(out, of_run);
  }
  out << "]}\n";
}

}  // namespace rs::report_tool
