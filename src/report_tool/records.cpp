#include "report_tool/records.h"

#include <array>
#include <nlohmann/json.hpp>

#include "report_tool/utf8_text.h"

namespace rs::report_tool {

namespace {

using json = nlohmann::json;

const json* field(const json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string text(const json& object, const char* key) {
  const json* value = field(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<uint64_t> count(const json& object, const char* key) {
  const json* value = field(object, key);
  if (value && value->is_number_unsigned()) return value->get<uint64_t>();
  if (value && value->is_number_integer() && value->get<int64_t>() >= 0) return value->get<uint64_t>();
  return std::nullopt;
}

std::optional<int> integer(const json& object, const char* key) {
  const json* value = field(object, key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  const auto n = value->get<int64_t>();
  if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
  return static_cast<int>(n);
}

bool flag(const json& object, const char* key) {
  const json* value = field(object, key);
  return value && value->is_boolean() && value->get<bool>();
}

std::vector<std::string> texts(const json& object, const char* key) {
  std::vector<std::string> found;
  const json* value = field(object, key);
  if (!value || !value->is_array()) return found;
  for (const auto& item : *value) {
    if (item.is_string()) found.push_back(item.get<std::string>());
  }
  return found;
}

// RFC 4648 base64 with its padding; nothing when the text is not such.
std::optional<std::string> base64_bytes(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  uint32_t group = 0;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t digit = 0;
    if (c >= 'A' && c <= 'Z') {
      digit = static_cast<uint32_t>(c - 'A');
    } else if (c >= 'a' && c <= 'z') {
      digit = static_cast<uint32_t>(c - 'a' + 26);
    } else if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0' + 52);
    } else if (c == '+' || c == '/') {
      digit = c == '+' ? 62 : 63;
    } else if (c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text.back() == '=')) {
      ++padding;
    } else {
      return std::nullopt;
    }
    if (padding > 0 && c != '=') return std::nullopt;
    group = (group << 6) | digit;
    if (i % 4 == 3) {
      const char three[] = {static_cast<char>(group >> 16), static_cast<char>(group >> 8), static_cast<char>(group)};
      bytes.append(three, 3 - padding);
      group = 0;
    }
  }
  return bytes;
}

// A text as the scanner had it: a field that is not UTF-8 is followed by
// the same name with "_base64", its exact bytes.
std::string exact_text(const json& object, const char* key) {
  const json* exact = field(object, (std::string(key) + "_base64").c_str());
  if (exact && exact->is_string()) {
    if (auto bytes = base64_bytes(exact->get_ref<const std::string&>())) return std::move(*bytes);
  }
  return text(object, key);
}

// An array of texts, and beside it, where any of them is not UTF-8, an array
// of the same length with the exact bytes of those, null for the others.
std::vector<std::string> exact_texts(const json& object, const char* key) {
  const json* value = field(object, key);
  if (!value || !value->is_array()) return {};
  const json* exact = field(object, (std::string(key) + "_base64").c_str());
  const bool companion = exact && exact->is_array() && exact->size() == value->size();
  std::vector<std::string> found;
  for (size_t i = 0; i < value->size(); ++i) {
    const json& item = (*value)[i];
    if (!item.is_string()) continue;
    std::optional<std::string> bytes;
    if (companion && (*exact)[i].is_string()) bytes = base64_bytes((*exact)[i].get_ref<const std::string&>());
    found.push_back(bytes ? std::move(*bytes) : item.get<std::string>());
  }
  return found;
}

// The scanner names a file of a mounted partition as one of an image met in
// the walk, below the partition's folder (PART1); the partition is a column
// of its own here.
void drop_partition_folder(std::string& path, const std::string& folder, char separator) {
  if (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == separator) {
    path.erase(0, folder.size() + 1);
  }
}

// The fields every record with a place has. `names` are each member's own
// path within its container, outermost first, where the scanner gives them.
Place read_place(const json& record) {
  Place place;
  place.dos_path = text(record, "dos_path");
  place.host_path = exact_text(record, "host_path");
  place.image = exact_text(record, "image");
  place.partition = integer(record, "partition");
  place.offset = count(record, "offset").value_or(0);
  place.image_form = text(record, "image_form");
  place.inside = text(record, "inside");
  place.names = exact_texts(record, "names");
  if (!place.image.empty() && place.partition && *place.partition > 0) {
    const std::string folder = "PART" + std::to_string(*place.partition);
    drop_partition_folder(place.inside, folder, '\\');
    if (!place.names.empty()) drop_partition_folder(place.names.front(), folder, '/');
  }
  return place;
}

std::optional<Outcome> read_outcome(const json& record, const char* key) {
  const json* value = field(record, key);
  if (!value || !value->is_object()) return std::nullopt;
  return Outcome{text(*value, "result"), text(*value, "reason"), text(*value, "backup"), integer(*value, "passes")};
}

// The name of what was found: the table's virus, or another engine's rule
// or signature.
void read_finder(const json& record, FindRecord& find) {
  find.virus = text(record, "virus");
  if (find.virus.empty()) find.virus = text(record, "rule");
  if (find.virus.empty()) find.virus = text(record, "signature");
  find.engine = text(record, "engine");
  find.rule_namespace = text(record, "namespace");
  find.row = integer(record, "row");
}

Record read_start(const json& record) {
  StartRecord start;
  start.version = text(record, "version");
  start.started = text(record, "started");
  start.dos_words = texts(record, "dos_words");
  if (const json* drives = field(record, "drives"); drives && drives->is_array()) {
    for (const auto& drive : *drives) {
      if (!drive.is_object()) continue;
      start.drives.push_back({text(drive, "letter"), exact_text(drive, "folder"), exact_text(drive, "image"),
                              integer(drive, "partition"), count(drive, "offset").value_or(0),
                              text(drive, "image_form"), flag(drive, "read_only")});
    }
  }
  if (const json* memory = field(record, "memory"); memory && memory->is_object()) {
    start.memory_source = text(*memory, "source");
    start.memory_file = exact_text(*memory, "file");
  }
  if (const json* engines = field(record, "engines"); engines && engines->is_array()) {
    for (const auto& engine : *engines) {
      if (engine.is_object() && !text(engine, "engine").empty()) start.engines.push_back(text(engine, "engine"));
    }
  }
  return start;
}

Record read_infected_file(const json& record) {
  FindRecord find;
  find.kind = FindKind::file;
  find.place = read_place(record);
  read_finder(record, find);
  find.outcome = read_outcome(record, "repair");
  return find;
}

Record read_boot_sector(const json& record) {
  FindRecord find;
  find.kind = FindKind::boot_sector;
  find.place = read_place(record);
  read_finder(record, find);
  find.drive = text(record, "drive");
  find.bios_drive = text(record, "bios_drive");
  find.sector = text(record, "sector");
  find.byte_offset = count(record, "byte_offset");
  find.outcome = read_outcome(record, "restore");
  if (!find.outcome) find.outcome = read_outcome(record, "repair");
  if (find.sector.empty()) find.sector = "boot";
  return find;
}

Record read_resident(const json& record) {
  FindRecord find;
  find.kind = FindKind::memory;
  read_finder(record, find);
  if (!find.row) find.row = integer(record, "entry");
  find.segment = text(record, "segment");
  const json* writes = field(record, "neutralised");
  find.neutralised = writes && writes->is_array() && !writes->empty();
  const std::string left_alone = text(record, "left_alone");
  if (!left_alone.empty()) find.outcome = Outcome{"left_alone", left_alone, {}, std::nullopt};
  return find;
}

// A find of another engine: in a file, placed as an infected file is; in a
// boot sector, as the table's finds of one are; in memory, by its dump.
Record read_engine_find(const json& record) {
  FindRecord find;
  const std::string found_in = text(record, "found_in");
  find.kind = found_in == "boot_sector" ? FindKind::boot_sector
              : found_in == "memory"    ? FindKind::memory
                                        : FindKind::file;
  find.place = read_place(record);
  read_finder(record, find);
  find.drive = text(record, "drive");
  find.sector = text(record, "sector");
  find.byte_offset = count(record, "byte_offset");
  find.memory_file = exact_text(record, "memory_file");
  if (find.kind == FindKind::boot_sector && find.sector.empty()) find.sector = "boot";
  return find;
}

Record read_not_examined(const json& record) {
  return NotExaminedRecord{text(record, "what"),   text(record, "reason"), text(record, "drive"),
                           read_place(record),     text(record, "engine"), text(record, "detail")};
}

Record read_container(const json& record) {
  ContainerRecord container;
  container.place = read_place(record);
  container.format = text(record, "format");
  container.read = text(record, "read");
  container.members = count(record, "members").value_or(0);
  container.examined = count(record, "examined").value_or(0);
  container.infected = count(record, "infected").value_or(0);
  container.boot_sectors = count(record, "boot_sectors").value_or(0);
  container.engine_finds = count(record, "engine_finds").value_or(0);
  if (const json* reasons = field(record, "not_examined"); reasons && reasons->is_object()) {
    for (const auto& [reason, value] : reasons->items()) {
      if (reason.empty()) continue;
      if (const auto n = count(*reasons, reason.c_str()); n && *n > 0) container.not_examined[reason] = *n;
    }
  }
  return container;
}

Record read_summary(const json& record) {
  SummaryRecord summary;
  summary.drive = text(record, "drive");
  summary.directories = count(record, "directories").value_or(0);
  summary.files = count(record, "files").value_or(0);
  summary.files_seen = count(record, "files_seen").value_or(0);
  return summary;
}

Record read_end(const json& record) { return EndRecord{integer(record, "status")}; }

Record read_file(const json& record) { return FileRecord{read_place(record)}; }

struct RecordReader {
  std::string_view kind;
  Record (*read)(const json&);
};

constexpr std::array<RecordReader, 10> READERS = {{
    {"start", read_start},
    {"infected_file", read_infected_file},
    {"boot_sector", read_boot_sector},
    {"engine_find", read_engine_find},
    {"resident", read_resident},
    {"not_examined", read_not_examined},
    {"container", read_container},
    {"summary", read_summary},
    {"end", read_end},
    {"file", read_file},
}};

json parse_line(std::string_view line) {
  json parsed = json::parse(line, nullptr, false);
  if (!parsed.is_discarded() || is_valid_utf8(line)) return parsed;
  // Bytes that are not UTF-8 are no reason to lose the record.
  return json::parse(valid_utf8(line), nullptr, false);
}

}  // namespace

ReadResult read_record(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const json parsed = parse_line(line);
  if (parsed.is_discarded()) return {std::nullopt, "not a JSON text (a broken or cut line)"};
  if (!parsed.is_object()) return {std::nullopt, "not a JSON object"};
  const std::string kind = text(parsed, "record");
  if (kind.empty()) return {std::nullopt, "no \"record\" field"};
  for (const RecordReader& reader : READERS) {
    if (reader.kind == kind) return {reader.read(parsed), {}};
  }
  return {std::nullopt, "record \"" + valid_utf8(kind) + "\" is not known to this version"};
}

}  // namespace rs::report_tool
