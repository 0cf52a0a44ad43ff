#include "app/run_findings.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/host_main.h"
#include "app/host_options.h"
#include "app/json_lines.h"
#include "platform/cp437.h"
#include "platform/machine/first_memory_block.h"
#include "platform/pc.h"

namespace rs {

namespace {

using json = nlohmann::ordered_json;

// DOS texts are code page 437.
std::string utf8(std::string_view dos_text) {
  std::string text;
  for (const char c : dos_text) {
    const auto code = static_cast<uint8_t>(c);
    if (code < 0x80) {
      text += c;
    } else {
      text += CP437_UTF8[code];
    }
  }
  return text;
}

std::string hex(unsigned value, int digits) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%0*X", digits, value);
  return text.data();
}

std::string bios_drive_name(uint8_t drive) { return hex(drive, 2) + "h"; }

// "2024-05-01T12:34:56+02:00", local time.
std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  std::array<char, 40> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S%z", &t);
  std::string stamp = text.data();
  if (stamp.size() >= 2) stamp.insert(stamp.size() - 2, ":");
  return stamp;
}

// The host side of a drive: its folder, or its image and partition.
void add_host_place(json& record, const std::optional<HostPlace>& place, const char* path_key) {
  if (!place) {
    record[path_key] = nullptr;
    return;
  }
  if (place->image.empty()) {
    record[path_key] = place->path;
  } else {
    record[path_key] = nullptr;
    record["image"] = place->image;
    record["partition"] = place->partition == 0 ? json(nullptr) : json(place->partition);
    record["offset"] = place->offset;
  }
  if (!place->inside.empty()) record["inside"] = utf8(place->inside);
}

json drive_map(const Pc& machine) {
  json drives = json::array();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    DosDrive* drive = machine.dos.drive(letter);
    if (!drive) continue;
    json entry = {{"letter", std::string(1, letter)}};
    const auto place = drive->host_place({});
    add_host_place(entry, place, "folder");
    entry["read_only"] = place ? place->read_only : false;
    drives.push_back(entry);
  }
  return drives;
}

json bios_disks(const Pc& machine) {
  json disks = json::array();
  for (const uint8_t number : {uint8_t{0x00}, uint8_t{0x01}, uint8_t{0x80}}) {
    const SectorDisk* disk = machine.disk.disk(number);
    if (!disk) continue;
    const std::string file = disk->host_file();
    disks.push_back({{"bios_drive", bios_drive_name(number)}, {"image", file.empty() ? json(nullptr) : json(file)}});
  }
  return disks;
}

// How the first memory block of a dump was found, as the dump's loading
// found it: the memory is still as loaded.
std::string_view first_block_found_by(const Memory& memory, std::optional<uint16_t> given) {
  const auto first = find_first_memory_block(memory, given);
  if (!first) return "unknown";
  switch (first->source) {
    case FirstBlockSource::given: return "--first-mcb";
    case FirstBlockSource::list_of_lists: return "DOS's list of lists";
    case FirstBlockSource::chain: break;
  }
  return "following the chain from low memory";
}

// The word in front of DOS's list of lists names the first memory block.
json memory_source(const Pc& machine, const HostOptions& options) {
  const FarPointer lists = machine.dos.list_of_lists();
  const uint16_t first = machine.memory.word(lists.segment, static_cast<uint16_t>(lists.offset - 2));
  json memory = {{"first_mcb", hex(first, 4)}, {"monitor", options.monitor}};
  if (!options.memory_file) {
    memory["source"] = "clean";
    memory["found_by"] = "the clean layout";
  } else {
    memory["source"] = "dump";
    std::error_code error;
    memory["file"] = std::filesystem::absolute(*options.memory_file, error).lexically_normal().string();
    memory["found_by"] = first_block_found_by(machine.memory, options.first_mcb);
  }
  return memory;
}

// Cylinder, head and sector of a BIOS read's CX and DX.
json chs(uint16_t cylinder_sector, uint16_t head_drive) {
  const unsigned cylinder = (cylinder_sector >> 8) | ((cylinder_sector & 0xC0u) << 2);
  return {{"cylinder", cylinder}, {"head", head_drive >> 8}, {"sector", cylinder_sector & 0x3Fu}};
}

// An address written in memory, as segment:offset from the virus's segment.
std::string memory_address(uint32_t address, uint16_t segment) {
  const uint32_t base = static_cast<uint32_t>(segment) * 16;
  if (address >= base && address - base <= 0xFFFF) return hex(segment, 4) + ":" + hex(address - base, 4);
  return hex(address, 5);
}

std::string byte_text(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (const uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += hex(b, 2);
  }
  return text;
}

}  // namespace

RunFindings::RunFindings(const Pc& machine, JsonLines* output) : machine_(machine), output_(output) {}

void RunFindings::emit(const json& record) {
  if (output_) output_->write(record);
}

json RunFindings::place(std::string_view dos_path) const {
  const std::string full = machine_.dos.full_path(dos_path);
  json record = {{"dos_path", utf8(full.empty() ? dos_path : std::string_view(full))}};
  add_host_place(record, machine_.host.host_place(dos_path), "host_path");
  return record;
}

void RunFindings::start(const HostOptions& options, const std::vector<std::string>& dos_words) {
  backups_ = options.backup.has_value();
  json record = {{"record", "start"},
                 {"version", RETROSCAN_VERSION},
                 {"started", local_time_now()},
                 {"dos_words", dos_words},
                 {"current_drive", std::string(1, static_cast<char>('A' + machine_.dos.current_drive()))},
                 {"drives", drive_map(machine_)},
                 {"bios_disks", bios_disks(machine_)},
                 {"memory", memory_source(machine_, options)}};
  if (!engines_.empty()) record["engines"] = engines_;
  emit(record);
}

void RunFindings::end(int status) {
  json record = {{"record", "end"},
                 {"status", status},
                 {"infected_files", infected_files_},
                 {"boot_sectors", boot_sectors_},
                 {"resident", resident_}};
  if (!engines_.empty()) record["engine_finds"] = engine_finds_;
  emit(record);
}

void RunFindings::turn_started(char) { turn_ = {}; }

void RunFindings::file_infected(const FileVerdict& verdict) {
  ++infected_files_;
  json record = {{"record", "infected_file"}};
  record.update(place(verdict.path));
  record["virus"] = utf8(verdict.virus);
  record["row"] = verdict.row;
  if (verdict.repair) record["repair"] = repair_record(*verdict.repair);
  emit(record);
}

// Counted for the turn's summary as well.
json RunFindings::repair_record(const RepairOutcome& outcome) {
  switch (outcome.result) {
    case RepairOutcome::Result::repaired: ++turn_.repaired; break;
    case RepairOutcome::Result::cannot_repair:
    case RepairOutcome::Result::only_virus: ++turn_.not_repaired; break;
    case RepairOutcome::Result::not_written: ++turn_.not_written; break;
  }
  json repair = {{"result", name_of(outcome.result)}};
  if (outcome.result != RepairOutcome::Result::cannot_repair) repair["passes"] = outcome.passes;
  if (const std::string reason = repair_reason(outcome); !reason.empty()) repair["reason"] = reason;
  if (backups_) repair["backup"] = outcome.save.backup.empty() ? json(nullptr) : json(outcome.save.backup);
  return repair;
}

void RunFindings::not_examined(Examined what, std::string_view path, NotExamined why) {
  ++turn_.not_examined;
  json record = {{"record", "not_examined"}, {"what", name_of(what)}};
  if (what == Examined::drive || what == Examined::boot_sector) {
    record["drive"] = utf8(path.substr(0, 1));
  } else {
    record.update(place(path));
  }
  record["reason"] = name_of(why);
  emit(record);
}

void RunFindings::boot_infected(const BootFind& find) {
  ++boot_sectors_;
  if (!find.image.empty()) {
    json record = {{"record", "boot_sector"}};
    record.update(place(find.image));
    record["sector"] = find.partition_sector ? "partition" : "boot";
    record["virus"] = utf8(find.virus);
    record["row"] = find.row;
    emit(record);
    return;
  }
  const SectorDisk* disk = machine_.disk.disk(find.bios_drive);
  const std::string image = disk ? disk->host_file() : std::string();
  emit({{"record", "boot_sector"},
        {"drive", std::string(1, find.drive)},
        {"bios_drive", bios_drive_name(find.bios_drive)},
        {"image", image.empty() ? json(nullptr) : json(image)},
        {"sector", find.partition_sector ? "partition" : "boot"},
        {"chs", chs(find.cylinder_sector, find.head_drive)},
        {"virus", utf8(find.virus)},
        {"row", find.row}});
}

void RunFindings::resident_found(const ResidentVirus& find) {
  ++resident_;
  json writes = json::array();
  for (const auto& write : find.writes) {
    writes.push_back({{"address", memory_address(write.address, find.segment)}, {"bytes", byte_text(write.bytes)}});
  }
  json record = {{"record", "resident"},
                 {"entry", find.entry},
                 {"segment", hex(find.segment, 4)},
                 {"search", std::string(find.search)},
                 {"neutralised", writes}};
  if (!find.left_alone.empty()) record["left_alone"] = std::string(find.left_alone);
  emit(record);
}

void RunFindings::turn_summary(const TurnSummary& summary) {
  json hits = json::array();
  for (const auto& hit : summary.hits) {
    hits.push_back({{"virus", utf8(hit.virus)}, {"table", hit.boot ? "boot" : "file"}, {"row", hit.row},
                    {"count", hit.count}});
  }
  json record = {{"record", "summary"},
                 {"drive", std::string(1, summary.drive)},
                 {"directories", summary.directories},
                 {"files", summary.files},
                 {"files_seen", summary.files_seen},
                 {"hidden", summary.hidden},
                 {"programs", summary.programs},
                 {"infected", summary.infected},
                 {"boot_infections", summary.boot_infections},
                 {"hits", hits},
                 {"not_examined", turn_.not_examined},
                 {"repaired", turn_.repaired},
                 {"not_repaired", turn_.not_repaired},
                 {"not_written", turn_.not_written}};
  if (!engines_.empty()) {
    json engine_hits = json::array();
    for (const auto& hit : summary.engine_hits) {
      engine_hits.push_back({{"engine", std::string(hit.engine)}, {"name", std::string(hit.name)}, {"count", hit.count}});
    }
    record["engine_finds"] = summary.engine_finds;
    record["engine_hits"] = engine_hits;
  }
  emit(record);
}

// Where an engine's subject lies: a file as the table's finds give it; a
// sector of a drive by its letter and image, of a disk image met in the walk
// by that image; the memory by its dump.
json RunFindings::engine_subject_record(const EngineSubject& subject) const {
  json record = json::object();
  switch (subject.target) {
    case EngineTarget::file:
      record["found_in"] = "file";
      record.update(place(subject.dos_path));
      break;
    case EngineTarget::sector:
      record["found_in"] = "boot_sector";
      if (subject.dos_path.size() == 2) {
        record["drive"] = subject.dos_path.substr(0, 1);
        record["image"] = subject.host_path.empty() ? json(nullptr) : json(subject.host_path);
      } else {
        record.update(place(subject.dos_path));
      }
      record["sector"] = subject.sector;
      break;
    case EngineTarget::memory:
      record["found_in"] = "memory";
      record["memory_file"] = subject.host_path.empty() ? json(nullptr) : json(subject.host_path);
      break;
  }
  record["kind"] = subject.kind;
  return record;
}

void RunFindings::engine_found(const EngineSubject& subject, const EngineMatch& match) {
  ++engine_finds_;
  json record = {{"record", "engine_find"}};
  record.update(engine_subject_record(subject));
  record["engine"] = match.engine;
  if (match.engine != "YARA") {
    record["signature"] = match.name;
    emit(record);
    return;
  }
  json meta = json::object();
  for (const EngineMeta& value : match.meta) {
    switch (value.type) {
      case EngineMeta::Type::text: meta[value.name] = value.text; break;
      case EngineMeta::Type::number: meta[value.name] = value.number; break;
      case EngineMeta::Type::flag: meta[value.name] = value.flag; break;
    }
  }
  record["rule"] = match.name;
  record["namespace"] = match.rule_namespace;
  record["tags"] = match.tags;
  record["meta"] = meta;
  emit(record);
}

void RunFindings::engine_not_examined(const EngineSubject& subject, const EngineMiss& miss) {
  ++turn_.not_examined;
  json record = {{"record", "not_examined"}};
  json where = engine_subject_record(subject);
  record["what"] = where["found_in"];
  where.erase("found_in");
  record.update(where);
  record["reason"] = name_of(miss.reason == EngineMissReason::over_limit ? NotExamined::engine_limit
                                                                         : NotExamined::engine_failed);
  record["engine"] = miss.engine;
  record["detail"] = miss.detail;
  emit(record);
}

}  // namespace rs
