#include "report_tool/collection.h"

#include <cctype>

namespace rs::report_tool {

namespace {

// A DOS path below its drive: "GAMES\X.COM" of "C:\GAMES\X.COM".
std::string_view below_drive(std::string_view dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') dos_path.remove_prefix(2);
  if (!dos_path.empty() && dos_path.front() == '\\') dos_path.remove_prefix(1);
  return dos_path;
}

std::string joined(const std::vector<std::string>& names, size_t count) {
  std::string path;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) path += NAME_SEPARATOR;
    path += names[i];
  }
  return path;
}

// The walk shows the partitions of a hard-disk image as folders PART1,
// PART2 ...: the number of such a last component, or -1.
int partition_folder(std::string_view path) {
  const size_t slash = path.find_last_of('\\');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.size() < 5 || last.size() > 7 || last.substr(0, 4) != "PART") return -1;
  int number = 0;
  for (const char c : last.substr(4)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::string_view without_last(std::string_view path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

std::string below_text(std::string_view below) {
  std::string text(below);
  for (char& c : text) {
    if (c == NAME_SEPARATOR) c = '/';
  }
  return text;
}

std::string status_text(const RunRow& run) {
  if (!run.ended) return "no end record";
  return run.status ? std::to_string(*run.status) : "not given";
}

const DriveEntry* RunRow::drive(std::string_view letter) const {
  for (const DriveEntry& entry : drives) {
    if (entry.letter == letter) return &entry;
  }
  return nullptr;
}

void Collection::add(const Record& record, std::string_view source) {
  ++totals_.records;
  std::visit([&](const auto& kind) { take(kind, source); }, record);
}

RunRow& Collection::current_run(std::string_view source) {
  if (!run_open_) {
    runs_.push_back({});
    runs_.back().source = source;
    run_open_ = true;
  }
  return runs_.back();
}

std::map<std::string, uint64_t> Collection::run_statuses() const {
  std::map<std::string, uint64_t> statuses;
  for (const RunRow& run : runs_) ++statuses[status_text(run)];
  return statuses;
}

std::string Collection::find_name(const FindRow& find) const {
  std::string name(texts_[find.virus]);
  if (name.empty() && find.kind == FindKind::memory && find.row >= 0) {
    name = "resident virus, entry " + std::to_string(find.row);
  }
  if (name.empty()) name = "(unnamed)";
  const std::string_view engine = texts_[find.engine];
  if (!engine.empty() && engine != "table") name += " (" + std::string(engine) + ")";
  return name;
}

PlaceRow Collection::place_row(const Place& place) {
  PlaceRow row;
  row.host_path = texts_.intern(place.host_path);
  row.image = texts_.intern(place.image);
  row.partition = place.partition.value_or(-1);
  row.offset = place.offset;
  row.dos_path = texts_.keep(place.dos_path);
  if (!place.names.empty()) {
    row.below = texts_.keep(joined(place.names, place.names.size()));
    row.names_given = true;
  } else if (!place.image.empty()) {
    row.below = texts_.keep(place.inside.empty() ? below_drive(place.dos_path) : std::string_view(place.inside));
  } else {
    row.below = texts_.keep(place.inside);
  }
  return row;
}

size_t Collection::container(TextId host_file, bool mounted, int32_t partition, std::string_view below) {
  const auto run = static_cast<uint32_t>(runs_.size() - 1);
  std::string key = std::to_string(run) + '\n' + std::to_string(host_file) + '\n' + (mounted ? "m" : "f") +
                    std::to_string(partition) + '\n';
  key += below;
  const auto [found, added] = container_index_.try_emplace(std::move(key), containers_.size());
  if (added) {
    ContainerRow row;
    row.run = run;
    row.host_file = host_file;
    row.mounted = mounted;
    row.partition = partition;
    row.below = texts_.intern(below);
    containers_.push_back(std::move(row));
  }
  return found->second;
}

std::vector<size_t> Collection::containers_of(const Place& place, bool is_container) {
  std::vector<size_t> found;
  const bool mounted = !place.image.empty();
  const std::string& host = mounted ? place.image : place.host_path;
  const std::string_view below =
      mounted && place.inside.empty() ? below_drive(place.dos_path) : std::string_view(place.inside);
  // A file of a host folder is no container, nor in one; its path is not kept.
  if (host.empty() || (!mounted && below.empty() && place.names.empty() && !is_container)) return found;
  const TextId host_file = texts_.intern(host);
  const int32_t partition = mounted ? place.partition.value_or(-1) : -1;
  found.push_back(container(host_file, mounted, partition, {}));
  if (!place.names.empty()) {
    const size_t nested = is_container ? place.names.size() : place.names.size() - 1;
    for (size_t i = 1; i <= nested; ++i) {
      found.push_back(container(host_file, mounted, partition, joined(place.names, i)));
    }
  } else if (is_container && !below.empty()) {
    found.push_back(container(host_file, mounted, partition, below));
  }
  return found;
}

void Collection::take(const StartRecord& start, std::string_view source) {
  run_open_ = false;
  RunRow& run = current_run(source);
  run.has_start = true;
  run.started = start.started;
  run.version = start.version;
  run.dos_words = start.dos_words;
  run.drives = start.drives;
  if (start.memory_source == "dump") run.memory_file = start.memory_file;
}

void Collection::take(const FindRecord& record, std::string_view source) {
  RunRow& run = current_run(source);
  FindRow find;
  find.run = static_cast<uint32_t>(runs_.size() - 1);
  find.kind = record.kind;
  find.virus = texts_.intern(record.virus);
  find.engine = texts_.intern(record.engine);
  find.rule_namespace = texts_.intern(record.rule_namespace);
  find.row = record.row.value_or(-1);
  if (record.outcome) {
    find.action = texts_.intern(record.outcome->result);
    find.reason = texts_.intern(record.outcome->reason);
    find.backup = texts_.keep(record.outcome->backup);
  } else if (record.kind == FindKind::memory && record.neutralised) {
    find.action = texts_.intern("neutralised");
  }
  find.drive = texts_.intern(record.drive);
  find.bios_drive = texts_.intern(record.bios_drive);
  find.sector = texts_.intern(record.sector);
  find.byte_offset = record.byte_offset;
  find.segment = texts_.intern(record.segment);

  Place place = record.place;
  std::vector<size_t> containers;
  switch (record.kind) {
    case FindKind::file:
      ++run.infected_files;
      ++totals_.infected_files;
      containers = containers_of(place, false);
      for (const size_t row : containers) ++containers_[row].infected;
      break;
    case FindKind::boot_sector:
      ++run.boot_sectors;
      ++totals_.boot_sectors;
      if (!record.drive.empty()) {
        // The boot sector of a drive's turn: the drive's image, if it has one.
        if (const DriveEntry* drive = run.drive(record.drive); drive && drive->image == place.image) {
          place.partition = drive->partition;
          place.offset = drive->offset;
          place.dos_path = record.drive + ":\\";
        }
      } else if (partition_folder(place.inside) > 0) {
        find.partition_folder = texts_.intern(place.inside.substr(place.inside.find_last_of('\\') + 1));
        place.inside = std::string(without_last(place.inside));
        // The partition's folder is the last of the names too.
        if (!place.names.empty()) place.names.pop_back();
      }
      containers = containers_of(place, record.drive.empty());
      for (const size_t row : containers) ++containers_[row].boot_sectors;
      break;
    case FindKind::memory:
      ++run.resident;
      ++totals_.resident;
      break;
  }
  find.place = place_row(place);
  if (record.kind == FindKind::boot_sector && !record.drive.empty()) find.place.below = 0;
  ++totals_.viruses[find_name(find)];
  if (find.action != 0) ++totals_.actions[std::string(texts_[find.action])];
  finds_.push_back(find);
}

void Collection::take(const NotExaminedRecord& record, std::string_view source) {
  RunRow& run = current_run(source);
  ++run.not_examined;
  ++totals_.not_examined;
  ++totals_.reasons[record.reason];
  NotExaminedRow row;
  row.run = static_cast<uint32_t>(runs_.size() - 1);
  row.what = texts_.intern(record.what);
  row.reason = texts_.intern(record.reason);
  row.drive = texts_.intern(record.drive);
  row.place = place_row(record.place);
  not_examined_.push_back(row);
  for (const size_t at : containers_of(record.place, record.what == "container")) {
    ++containers_[at].not_examined[record.reason];
    if (record.what == "file") ++containers_[at].not_examined_files;
  }
}

void Collection::take(const SummaryRecord& summary, std::string_view source) {
  RunRow& run = current_run(source);
  run.directories += summary.directories;
  run.files += summary.files;
  run.files_seen += summary.files_seen;
  totals_.directories += summary.directories;
  totals_.files += summary.files;
  totals_.files_seen += summary.files_seen;
  const DriveEntry* drive = run.drive(summary.drive);
  if (!drive || drive->image.empty()) return;
  ContainerRow& row = containers_[container(texts_.intern(drive->image), true, drive->partition.value_or(-1), {})];
  row.summary_seen += summary.files_seen;
  row.summary_examined += summary.files;
  row.summarised = true;
}

void Collection::take(const EndRecord& end, std::string_view source) {
  RunRow& run = current_run(source);
  run.ended = true;
  run.status = end.status;
  run_open_ = false;
}

void Collection::take(const FileRecord& file, std::string_view source) {
  current_run(source).lists_files = true;
  for (const size_t at : containers_of(file.place, false)) ++containers_[at].listed;
}

}  // namespace rs::report_tool
