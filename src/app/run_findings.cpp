#include "app/run_findings.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "app/batch_lines.h"
#include "app/file_digest.h"
#include "app/host_main.h"
#include "app/host_options.h"
#include "app/json_lines.h"
#include "app/progress_line.h"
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
  if (!place->form.empty()) record["image_form"] = place->form;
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

// The DOS path below its drive's root: "GAMES\X.COM" of "C:\GAMES\X.COM".
std::string_view below_root(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') dos_path.remove_prefix(2);
  while (!dos_path.empty() && dos_path.front() == '\\') dos_path.remove_prefix(1);
  return dos_path;
}

std::string joined(std::string_view first, std::string_view second, char separator) {
  if (first.empty()) return std::string(second);
  if (second.empty()) return std::string(first);
  return std::string(first) + separator + std::string(second);
}

// A hard disk's partitions, as the walk shows those of an image it meets.
std::string partition_folder(const HostPlace& host) {
  return host.image.empty() || host.partition == 0 ? std::string() : "PART" + std::to_string(host.partition);
}

// A file of a drive over a disk image is named as a file of an image the
// walk meets: below the image file, inside its partition's folder.
std::string inside_of(const HostPlace& host, std::string_view dos_path) {
  if (host.image.empty()) return host.inside;
  return joined(partition_folder(host), host.inside.empty() ? below_root(dos_path) : host.inside, '\\');
}

std::vector<std::string> names_of(const HostPlace& host, std::string_view inside) {
  std::vector<std::string> names = host.names;
  if (host.image.empty()) return names;
  if (names.empty()) {
    if (inside.empty()) return names;
    std::string path(inside);
    for (char& c : path) c = c == '\\' ? '/' : c;
    names.push_back(utf8(path));
    return names;
  }
  names.front() = joined(partition_folder(host), names.front(), '/');
  return names;
}

}  // namespace

RunFindings::RunFindings(const Pc& machine, RunOutputs outputs) : machine_(machine), outputs_(outputs) {}

namespace {

// What goes to the terminal the progress line stands on goes out while the
// line makes way for it.
class ProgressHeld {
 public:
  explicit ProgressHeld(ProgressLine* line) : line_(line) {
    if (line_) line_->hold();
  }
  ~ProgressHeld() {
    if (line_) line_->release();
  }
  ProgressHeld(const ProgressHeld&) = delete;
  ProgressHeld& operator=(const ProgressHeld&) = delete;

 private:
  ProgressLine* line_;
};

}  // namespace

void RunFindings::emit(const json& record) {
  if (!outputs_.json) return;
  const ProgressHeld held(outputs_.beside_output && outputs_.json_on_standard_output ? outputs_.progress : nullptr);
  outputs_.json->write(record);
}

void RunFindings::write_line(const std::vector<std::string>& fields) {
  const ProgressHeld held(outputs_.beside_output ? outputs_.progress : nullptr);
  outputs_.lines->write(fields);
}

void RunFindings::tell_error(const std::string& text) {
  const std::string told = "retroscan: " + text + "\n";
  if (outputs_.progress) {
    outputs_.progress->say(told);
  } else {
    std::fputs(told.c_str(), stderr);
  }
}

void RunFindings::tell(const json& record, std::vector<std::string> fields) {
  emit(record);
  if (outputs_.lines) write_line(fields);
}

void RunFindings::release_boot() {
  if (!held_boot_) return;
  HeldBoot held = std::move(*held_boot_);
  held_boot_.reset();
  tell(held.record, std::move(held.fields));
}

void RunFindings::line(std::vector<std::string> fields, const std::vector<std::string>& where) {
  if (!outputs_.lines) return;
  fields.insert(fields.end(), where.begin(), where.end());
  write_line(fields);
}

RunFindings::Place RunFindings::place_of(std::string_view dos_path) const {
  const std::string full = machine_.dos.full_path(dos_path);
  return {full.empty() ? std::string(dos_path) : full, machine_.host.host_place(dos_path)};
}

// The DOS path, and the real names of what it names: the host file that
// holds it (a host file or folder itself, the disk image a drive stands on,
// the outermost container the walk met), its DOS path below that file and
// the names each container on the way holds.
json RunFindings::place_record(const Place& place) const {
  json record = {{"dos_path", utf8(place.dos_path)}};
  if (!place.host) {
    record["host_path"] = nullptr;
    return record;
  }
  const HostPlace& host = *place.host;
  const std::string& file = host.image.empty() ? host.path : host.image;
  record["host_path"] = file.empty() ? json(nullptr) : json(file);
  if (!host.image.empty()) {
    record["image"] = host.image;
    record["partition"] = host.partition == 0 ? json(nullptr) : json(host.partition);
    record["offset"] = host.offset;
  }
  if (!host.form.empty()) record["image_form"] = host.form;
  const std::string inside = inside_of(host, place.dos_path);
  if (!inside.empty()) record["inside"] = utf8(inside);
  const std::vector<std::string> names = names_of(host, inside);
  if (!names.empty()) record["names"] = names;
  return record;
}

std::vector<std::string> RunFindings::line_place(const Place& place) const {
  if (!place.host) return {utf8(place.dos_path)};
  const HostPlace& host = *place.host;
  const std::string& file = host.image.empty() ? host.path : host.image;
  if (file.empty()) return {utf8(place.dos_path)};
  std::vector<std::string> where = {file};
  const std::vector<std::string> names = names_of(host, inside_of(host, place.dos_path));
  where.insert(where.end(), names.begin(), names.end());
  return where;
}

void RunFindings::start(const HostOptions& options, const std::vector<std::string>& dos_words) {
  backups_ = options.backup.has_value();
  if (options.memory_file) {
    std::error_code error;
    memory_file_ = std::filesystem::absolute(*options.memory_file, error).lexically_normal().string();
  }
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
  release_boot();
  json record = {{"record", "end"},
                 {"status", status},
                 {"infected_files", infected_files_},
                 {"boot_sectors", boot_sectors_},
                 {"resident", resident_}};
  if (!engines_.empty()) record["engine_finds"] = engine_finds_;
  emit(record);
  std::vector<std::string> summary = {"summary", "files=" + std::to_string(files_),
                                      "infected=" + std::to_string(infected_files_),
                                      "boot_sectors=" + std::to_string(boot_sectors_),
                                      "resident=" + std::to_string(resident_)};
  if (!engines_.empty()) summary.push_back("engine_finds=" + std::to_string(engine_finds_));
  summary.push_back("not_examined=" + std::to_string(not_examined_));
  summary.push_back("status=" + std::to_string(status));
  line(summary, {});
}

void RunFindings::turn_started(char) {
  release_boot();
  turn_ = {};
}

RunFindings::ContainerCounts* RunFindings::counts_for(std::string_view path, Examined what) {
  if (containers_.empty()) return nullptr;
  if (what != Examined::container || path != containers_.back().path) return &containers_.back();
  return containers_.size() > 1 ? &containers_[containers_.size() - 2] : nullptr;
}

void RunFindings::file_infected(const FileVerdict& verdict) {
  release_boot();
  ++infected_files_;
  if (ContainerCounts* counts = counts_for(verdict.path, Examined::file)) ++counts->infected;
  const Place where = place_of(verdict.path);
  json record = {{"record", "infected_file"}};
  record.update(place_record(where));
  record["virus"] = utf8(verdict.virus);
  record["row"] = verdict.row;
  if (verdict.repair) record["repair"] = repair_record(*verdict.repair);
  emit(record);
  line({"found", utf8(verdict.virus), "file"}, line_place(where));
}

void RunFindings::file_examined(const ExaminedFile& file) {
  release_boot();
  const Place where = place_of(file.path);
  const FileDigest digest = digest_of(file.bytes);
  uint64_t size = 0;
  for (const auto& piece : file.bytes) size += piece.size();
  json record = {{"record", "file"}};
  record.update(place_record(where));
  record["size"] = size;
  record["sha256"] = digest.sha256;
  record["crc32"] = digest.crc32;
  const bool infected = file.row >= 0;
  record["verdict"] = infected ? "infected" : "clean";
  if (infected) {
    record["virus"] = utf8(file.virus);
    record["row"] = file.row;
  }
  emit(record);
  line({"file", infected ? "infected" : "clean", std::to_string(size), digest.sha256, digest.crc32},
       line_place(where));
}

namespace {

// A file that no repair may rewrite where it lies has an outcome of its
// own, apart from a rewrite that failed.
std::string_view repair_result(const RepairOutcome& outcome) {
  if (outcome.result == RepairOutcome::Result::not_written) {
    if (outcome.save.error == DosError::inside_archive) return "cannot_repair_in_archive";
    if (outcome.save.error == DosError::inside_decoded_image) return "read_only_image";
    if (outcome.save.error == DosError::inside_backup_folder) return "in_backup_folder";
  }
  return name_of(outcome.result);
}

}  // namespace

// Counted for the turn's summary as well.
json RunFindings::repair_record(const RepairOutcome& outcome) {
  const std::string_view result = repair_result(outcome);
  switch (outcome.result) {
    case RepairOutcome::Result::repaired: ++turn_.repaired; break;
    case RepairOutcome::Result::cannot_repair:
    case RepairOutcome::Result::only_virus: ++turn_.not_repaired; break;
    case RepairOutcome::Result::not_written:
      if (result == name_of(outcome.result)) {
        ++turn_.not_written;
      } else {
        ++turn_.not_repaired;
      }
      break;
  }
  json repair = {{"result", result}};
  if (outcome.result != RepairOutcome::Result::cannot_repair) repair["passes"] = outcome.passes;
  if (const std::string reason = repair_reason(outcome); !reason.empty()) repair["reason"] = reason;
  if (backups_) repair["backup"] = outcome.save.backup.empty() ? json(nullptr) : json(outcome.save.backup);
  return repair;
}

void RunFindings::not_examined(Examined what, std::string_view path, NotExamined why) {
  release_boot();
  ++turn_.not_examined;
  ++not_examined_;
  folder_left_out_told_ = what == Examined::folder && why == NotExamined::path_too_long;
  if (ContainerCounts* counts = counts_for(path, what)) ++counts->not_examined[why];
  json record = {{"record", "not_examined"}, {"what", name_of(what)}};
  std::vector<std::string> where;
  // A boot sector of a disk image the walk met has the image's place.
  if (what == Examined::drive || (what == Examined::boot_sector && path.size() <= 2)) {
    record["drive"] = utf8(path.substr(0, 1));
    where.push_back(utf8(path.substr(0, 1)) + ":");
  } else {
    const Place place = place_of(path);
    record.update(place_record(place));
    where = line_place(place);
  }
  record["reason"] = name_of(why);
  emit(record);
  line({"not_examined", std::string(name_of(why)), std::string(name_of(what))}, where);
}

void RunFindings::boot_infected(const BootFind& find) {
  release_boot();
  ++boot_sectors_;
  const std::string sector = find.partition_sector ? "partition" : "boot";
  if (!find.image.empty()) {
    if (ContainerCounts* counts = counts_for(find.image, Examined::boot_sector)) ++counts->boot_sectors;
    const Place place = place_of(find.image);
    json record = {{"record", "boot_sector"}};
    record.update(place_record(place));
    record["sector"] = sector;
    if (find.byte_offset) record["byte_offset"] = *find.byte_offset;
    record["virus"] = utf8(find.virus);
    record["row"] = find.row;
    emit(record);
    line({"found", utf8(find.virus), sector + "_sector"}, line_place(place));
    return;
  }
  const SectorDisk* disk = machine_.disk.disk(find.bios_drive);
  const std::string image = disk ? disk->host_file() : std::string();
  json record = {{"record", "boot_sector"},
                 {"drive", std::string(1, find.drive)},
                 {"bios_drive", bios_drive_name(find.bios_drive)},
                 {"image", image.empty() ? json(nullptr) : json(image)},
                 {"host_path", image.empty() ? json(nullptr) : json(image)},
                 {"sector", sector},
                 {"chs", chs(find.cylinder_sector, find.head_drive)}};
  if (const auto offset = drive_sector_offset(find, disk)) record["byte_offset"] = *offset;
  record["virus"] = utf8(find.virus);
  record["row"] = find.row;
  held_boot_ = HeldBoot{std::move(record), {"found", utf8(find.virus), sector + "_sector",
                                            image.empty() ? std::string(1, find.drive) + ":" : image}};
}

// Where a drive's sector lies in its disk's image file: the sector the BIOS
// read, by the disk's geometry. Not known for the made-up clean hard disk,
// nor for an image decoded from another form than raw sectors.
std::optional<uint64_t> RunFindings::drive_sector_offset(const BootFind& find, const SectorDisk* disk) const {
  if (!disk || disk->host_file().empty() || !disk->image_form().empty()) return std::nullopt;
  const DiskGeometry g = disk->geometry();
  const uint32_t cylinder = (find.cylinder_sector >> 8) | ((find.cylinder_sector & 0xC0u) << 2);
  const uint32_t sector = find.cylinder_sector & 0x3Fu;
  const uint32_t head = find.head_drive >> 8;
  if (sector == 0 || sector > g.sectors_per_track || head >= g.heads || cylinder >= g.cylinders) return std::nullopt;
  const uint64_t lba = (uint64_t{cylinder} * g.heads + head) * g.sectors_per_track + sector - 1;
  return lba * SECTOR_BYTES;
}

// "boot_no_clean_copy" is the outcome "no_clean_copy", with the reason its
// row gives.
void RunFindings::boot_restore(MessageName result) {
  if (!held_boot_) return;
  const MessageRow& row = MESSAGE_TABLE[result.row()];
  std::string_view name = row.name;
  if (name.starts_with("boot_")) name.remove_prefix(5);
  json restore = {{"result", name}};
  if (!row.reason.empty()) restore["reason"] = row.reason;
  held_boot_->record["restore"] = restore;
  release_boot();
}

void RunFindings::resident_found(const ResidentVirus& find) {
  release_boot();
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
  line({"found", "entry " + std::to_string(find.entry), "memory"},
       {memory_file_.empty() ? "memory" : memory_file_, "segment " + hex(find.segment, 4)});
}

void RunFindings::turn_summary(const TurnSummary& summary) {
  release_boot();
  files_ += summary.files;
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
      record.update(place_record(place_of(subject.dos_path)));
      break;
    case EngineTarget::sector:
      record["found_in"] = "boot_sector";
      if (subject.dos_path.size() == 2) {
        record["drive"] = subject.dos_path.substr(0, 1);
        record["image"] = subject.host_path.empty() ? json(nullptr) : json(subject.host_path);
      } else {
        record.update(place_record(place_of(subject.dos_path)));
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

// Where an engine looked, as a batch line gives it: what it was, then its
// place.
std::vector<std::string> RunFindings::engine_line_place(const EngineSubject& subject) const {
  switch (subject.target) {
    case EngineTarget::file: {
      std::vector<std::string> where = line_place(place_of(subject.dos_path));
      where.insert(where.begin(), "file");
      return where;
    }
    case EngineTarget::sector: {
      std::vector<std::string> where =
          subject.dos_path.size() == 2
              ? std::vector<std::string>{subject.host_path.empty() ? subject.dos_path : subject.host_path}
              : line_place(place_of(subject.dos_path));
      where.insert(where.begin(), subject.sector == "partition" ? "partition_sector" : "boot_sector");
      return where;
    }
    case EngineTarget::memory: break;
  }
  return {"memory", subject.host_path.empty() ? "memory" : subject.host_path};
}

void RunFindings::engine_found(const EngineSubject& subject, const EngineMatch& match) {
  release_boot();
  ++engine_finds_;
  if (subject.target != EngineTarget::memory) {
    if (ContainerCounts* counts = counts_for(subject.dos_path, Examined::file)) ++counts->engine_finds;
  }
  line({"found", std::string(match.name) + " (" + std::string(match.engine) + ")"}, engine_line_place(subject));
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
  release_boot();
  ++turn_.not_examined;
  ++not_examined_;
  const NotExamined why =
      miss.reason == EngineMissReason::over_limit ? NotExamined::engine_limit : NotExamined::engine_failed;
  if (subject.target != EngineTarget::memory) {
    if (ContainerCounts* counts = counts_for(subject.dos_path, Examined::file)) ++counts->not_examined[why];
  }
  line({"not_examined", std::string(name_of(why))}, engine_line_place(subject));
  json record = {{"record", "not_examined"}};
  json where = engine_subject_record(subject);
  record["what"] = where["found_in"];
  where.erase("found_in");
  record.update(where);
  record["reason"] = name_of(why);
  record["engine"] = miss.engine;
  record["detail"] = miss.detail;
  emit(record);
}

void RunFindings::listed_path_refused(const std::string& path, const std::string& why) {
  release_boot();
  ++not_examined_;
  ++errors_told_;
  tell_error(why);
  tell({{"record", "not_examined"}, {"what", "path_word"}, {"dos_path", nullptr}, {"host_path", path},
        {"reason", "not_found"}},
       {"not_examined", "not_found", "path_word", path});
}

void RunFindings::container_entered(std::string_view path) {
  release_boot();
  containers_.push_back({std::string(path), 0, 0, 0, {}});
}

// What lies in it counts for the containers it lies in too.
void RunFindings::container_left(const ContainerLeft& left) {
  release_boot();
  ContainerCounts counts;
  if (!containers_.empty()) {
    counts = std::move(containers_.back());
    containers_.pop_back();
  }
  if (!containers_.empty()) {
    ContainerCounts& outer = containers_.back();
    outer.infected += counts.infected;
    outer.boot_sectors += counts.boot_sectors;
    outer.engine_finds += counts.engine_finds;
    for (const auto& [why, count] : counts.not_examined) outer.not_examined[why] += count;
  }
  json record = {{"record", "container"}};
  record.update(place_record(place_of(left.path)));
  record["format"] = left.listed_as.empty() ? json(nullptr) : json(std::string(left.listed_as));
  record["read"] = left.left_out ? name_of(*left.left_out) : "whole";
  record["members"] = left.members;
  record["examined"] = left.examined;
  record["infected"] = counts.infected;
  record["boot_sectors"] = counts.boot_sectors;
  if (!engines_.empty()) record["engine_finds"] = counts.engine_finds;
  json reasons = json::object();
  for (const auto& [why, count] : counts.not_examined) reasons[std::string(name_of(why))] = count;
  record["not_examined"] = reasons;
  emit(record);
}

void RunFindings::error_shown(std::string_view text) {
  if (std::exchange(folder_left_out_told_, false) || !outputs_.tell_errors) return;
  ++errors_told_;
  tell_error(utf8(text));
}

}  // namespace rs
