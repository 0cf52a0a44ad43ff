#include "report_tool/collection.h"

#include <algorithm>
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

bool is_table(std::string_view engine) { return engine.empty() || engine == "table"; }

bool same_container(const ContainerRow& a, const ContainerRow& b) {
  return a.mounted == b.mounted && a.partition == b.partition && a.host_file == b.host_file && a.below == b.below;
}

template <typename Row>
bool each_row(const RowSpool& spool, const std::function<void(const Row&)>& take) {
  RowSpool::Reader reader(spool);
  Row row;
  while (reader.next()) {
    read_row(reader, row);
    if (reader.failed()) return false;
    take(row);
  }
  return !reader.failed();
}

}  // namespace

std::string find_name(const FindRow& find) {
  std::string name = find.virus;
  if (name.empty() && find.kind == FindKind::memory && find.row >= 0 && is_table(find.engine)) {
    name = "resident virus, entry " + std::to_string(find.row);
  }
  if (name.empty()) name = "(unnamed)";
  if (!is_table(find.engine)) name += " (" + find.engine + ")";
  return name;
}

Collection::Collection() = default;

std::string Collection::problem() const {
  for (const RowSpool* spool : {&runs_, &finds_, &not_examined_, &containers_, &gathered_}) {
    if (!spool->good()) return spool->problem();
  }
  return {};
}

bool Collection::each_run(const std::function<void(const RunRow&)>& take) const { return each_row(runs_, take); }

bool Collection::each_find(const std::function<void(const FindRow&)>& take) const { return each_row(finds_, take); }

bool Collection::each_not_examined(const std::function<void(const NotExaminedRow&)>& take) const {
  return each_row(not_examined_, take);
}

bool Collection::each_container(const std::function<void(const ContainerRow&)>& take) const {
  return each_row(containers_, take);
}

void Collection::add(const Record& record, std::string_view source) {
  ++totals_.records;
  std::visit([&](const auto& kind) { take(kind, source); }, record);
}

void Collection::finish() { close_run(); }

RunRow& Collection::current_run(std::string_view source) {
  if (!run_open_) {
    run_ = RunRow{};
    run_.number = static_cast<uint32_t>(runs_.rows());
    run_.source = source;
    run_open_ = true;
  }
  return run_;
}

// The containers of a run that gives no records of them are gathered from
// the records that name them; a run that does keeps only its drives over
// images, which are no containers of the walk.
void Collection::close_run() {
  if (!run_open_) return;
  put_nested(0);
  if (!run_.has_containers) {
    containers_.add_all(gathered_);
    totals_.containers += gathered_.rows();
  }
  gathered_.clear();
  for (const GatheredContainer& drive : mounted_) put_gathered(drive, containers_);
  totals_.containers += mounted_.size();
  mounted_.clear();
  row_.clear();
  write_row(row_, run_);
  runs_.add(row_);
  ++totals_.runs;
  ++totals_.statuses[status_text(run_)];
  run_open_ = false;
}

PlaceRow Collection::place_row(const Place& place) const {
  PlaceRow row;
  row.host_path = place.host_path;
  row.image = place.image;
  row.partition = place.partition.value_or(-1);
  row.offset = place.offset;
  row.image_form = place.image_form;
  row.dos_path = place.dos_path;
  if (!place.names.empty()) {
    row.below = joined(place.names, place.names.size());
    row.names_given = true;
  } else if (!place.image.empty()) {
    row.below = place.inside.empty() ? below_drive(place.dos_path) : std::string_view(place.inside);
  } else {
    row.below = place.inside;
  }
  return row;
}

void Collection::put_gathered(const GatheredContainer& gathered, RowSpool& into) const {
  ContainerRow row = gathered.row;
  if (run_.lists_files) {
    row.members = gathered.listed + gathered.not_examined_files;
    row.examined = gathered.listed;
  } else if (gathered.summarised) {
    row.members = gathered.summary_seen;
    row.examined = gathered.summary_examined;
  }
  RowSpool::Writer out;
  write_row(out, row);
  into.add(out);
}

// The containers the walk is done with, the innermost first, as it left
// them; those before `keep` stay.
void Collection::put_nested(size_t keep) {
  while (nested_.size() > keep) {
    put_gathered(nested_.back(), gathered_);
    nested_.pop_back();
  }
}

Collection::GatheredContainer& Collection::mounted(const std::string& image, int32_t partition) {
  for (GatheredContainer& drive : mounted_) {
    if (drive.row.host_file == image && drive.row.partition == partition) return drive;
  }
  GatheredContainer drive;
  drive.row.run = run_.number;
  drive.row.host_file = image;
  drive.row.mounted = true;
  drive.row.partition = partition;
  for (const DriveEntry& entry : run_.drives) {
    if (entry.image == image && entry.partition.value_or(-1) == partition) {
      drive.row.format = entry.image_form.empty() ? "disk image" : entry.image_form;
    }
  }
  mounted_.push_back(std::move(drive));
  return mounted_.back();
}

std::vector<Collection::GatheredContainer*> Collection::containers_of(const Place& place, bool is_container) {
  std::vector<GatheredContainer*> found;
  const bool on_drive = !place.image.empty();
  const std::string& host = on_drive ? place.image : place.host_path;
  const std::string_view below =
      on_drive && place.inside.empty() ? below_drive(place.dos_path) : std::string_view(place.inside);
  // A file of a host folder is no container, nor in one.
  if (host.empty() || (!on_drive && below.empty() && place.names.empty() && !is_container)) {
    put_nested(0);
    return found;
  }
  ContainerRow key;
  key.run = run_.number;
  key.host_file = host;
  key.mounted = on_drive;
  key.partition = on_drive ? place.partition.value_or(-1) : -1;
  std::vector<ContainerRow> chain;
  if (!on_drive) chain.push_back(key);
  if (!place.names.empty()) {
    const size_t nested = is_container ? place.names.size() : place.names.size() - 1;
    for (size_t i = 1; i <= nested; ++i) {
      chain.push_back(key);
      chain.back().below = joined(place.names, i);
    }
  } else if (is_container && !below.empty()) {
    chain.push_back(key);
    chain.back().below = below;
  }
  size_t same = 0;
  while (same < chain.size() && same < nested_.size() && same_container(chain[same], nested_[same].row)) ++same;
  put_nested(same);
  for (size_t i = same; i < chain.size(); ++i) nested_.push_back({std::move(chain[i])});
  if (on_drive) found.push_back(&mounted(host, key.partition));
  for (GatheredContainer& container : nested_) found.push_back(&container);
  return found;
}

void Collection::take(const StartRecord& start, std::string_view source) {
  close_run();
  RunRow& run = current_run(source);
  run.has_start = true;
  run.started = start.started;
  run.version = start.version;
  run.dos_words = start.dos_words;
  run.drives = start.drives;
  run.engines = start.engines;
  if (start.memory_source == "dump") run.memory_file = start.memory_file;
}

void Collection::take(const FindRecord& record, std::string_view source) {
  RunRow& run = current_run(source);
  FindRow find;
  find.run = run.number;
  find.kind = record.kind;
  find.virus = record.virus;
  find.engine = is_table(record.engine) ? std::string() : record.engine;
  find.rule_namespace = record.rule_namespace;
  find.row = record.row.value_or(-1);
  if (record.outcome) {
    find.action = record.outcome->result;
    find.reason = record.outcome->reason;
    find.backup = record.outcome->backup;
  } else if (record.kind == FindKind::memory && record.neutralised) {
    find.action = "neutralised";
  }
  find.drive = record.drive;
  find.bios_drive = record.bios_drive;
  find.sector = record.sector;
  find.byte_offset = record.byte_offset;
  find.segment = record.segment;
  const bool table = find.engine.empty();

  Place place = record.place;
  std::vector<GatheredContainer*> containers;
  switch (record.kind) {
    case FindKind::file:
      containers = containers_of(place, false);
      break;
    case FindKind::boot_sector:
      if (!record.drive.empty()) {
        // The boot sector of a drive's turn: the drive's image, if it has one.
        if (const DriveEntry* drive = run.drive(record.drive); drive && drive->image == place.image) {
          place.partition = drive->partition;
          place.offset = drive->offset;
          place.dos_path = record.drive + ":\\";
          if (place.image_form.empty()) place.image_form = drive->image_form;
        }
      } else if (partition_folder(place.inside) > 0) {
        find.partition_folder = place.inside.substr(place.inside.find_last_of('\\') + 1);
        place.inside = std::string(without_last(place.inside));
        // The partition's folder is the last of the names too.
        if (!place.names.empty()) place.names.pop_back();
      }
      containers = containers_of(place, record.drive.empty());
      break;
    case FindKind::memory:
      place.host_path = table ? run.memory_file : record.memory_file;
      break;
  }
  for (GatheredContainer* container : containers) {
    if (!table) {
      ++container->row.engine_finds;
    } else if (record.kind == FindKind::file) {
      ++container->row.infected;
    } else {
      ++container->row.boot_sectors;
    }
  }
  ++run.of_find(table, record.kind);
  ++totals_.of_find(table, record.kind);
  find.place = place_row(place);
  if (record.kind == FindKind::boot_sector && !record.drive.empty()) find.place.below.clear();
  if (record.kind == FindKind::memory) find.place.below.clear();
  ++totals_.viruses[find_name(find)];
  if (!find.action.empty()) ++totals_.actions[find.action];
  row_.clear();
  write_row(row_, find);
  finds_.add(row_);
}

void Collection::take(const NotExaminedRecord& record, std::string_view source) {
  RunRow& run = current_run(source);
  ++run.not_examined;
  ++totals_.not_examined;
  ++totals_.reasons[record.reason];
  NotExaminedRow row;
  row.run = run.number;
  row.what = record.what;
  row.reason = record.reason;
  row.drive = record.drive;
  row.place = place_row(record.place);
  row.engine = record.engine;
  row.detail = record.detail;
  row_.clear();
  write_row(row_, row);
  not_examined_.add(row_);
  // A container's own record says how it was read; it counts for those it
  // lies in.
  const bool own = record.what == "container";
  const std::vector<GatheredContainer*> containers = containers_of(record.place, own);
  for (size_t i = 0; i < containers.size(); ++i) {
    if (own && i + 1 == containers.size()) {
      containers[i]->row.read = record.reason;
      continue;
    }
    ++containers[i]->row.not_examined[record.reason];
    if (record.what == "file") ++containers[i]->not_examined_files;
  }
}

void Collection::take(const ContainerRecord& record, std::string_view source) {
  RunRow& run = current_run(source);
  run.has_containers = true;
  const Place& place = record.place;
  ContainerRow row;
  row.run = run.number;
  row.mounted = !place.image.empty();
  row.host_file = row.mounted ? place.image : place.host_path;
  row.partition = row.mounted ? place.partition.value_or(-1) : -1;
  row.below = place_row(place).below;
  row.format = record.format;
  row.read = record.read;
  row.members = record.members;
  row.examined = record.examined;
  row.infected = record.infected;
  row.boot_sectors = record.boot_sectors;
  row.engine_finds = record.engine_finds;
  row.not_examined = record.not_examined;
  row_.clear();
  write_row(row_, row);
  containers_.add(row_);
  ++totals_.containers;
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
  GatheredContainer& row = mounted(drive->image, drive->partition.value_or(-1));
  row.summary_seen += summary.files_seen;
  row.summary_examined += summary.files;
  row.summarised = true;
}

void Collection::take(const EndRecord& end, std::string_view source) {
  RunRow& run = current_run(source);
  run.ended = true;
  run.status = end.status;
  close_run();
}

void Collection::take(const FileRecord& file, std::string_view source) {
  current_run(source).lists_files = true;
  for (GatheredContainer* container : containers_of(file.place, false)) ++container->listed;
}

}  // namespace rs::report_tool
