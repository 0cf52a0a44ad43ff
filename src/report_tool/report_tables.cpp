#include "report_tool/report_tables.h"

#include <array>

#include "report_tool/report_totals.h"
#include "report_tool/utf8_text.h"

namespace rs::report_tool {

namespace {

struct StatusMeaning {
  int status;
  std::string_view words;
};

constexpr std::array<StatusMeaning, 7> STATUS_MEANINGS = {{
    {0, "done"},
    {1, "a message or title file missing"},
    {2, "a problem, told on standard error"},
    {3, "something found"},
    {4, "something not examined"},
    {130, "interrupted (SIGINT)"},
    {143, "stopped (SIGTERM)"},
}};

std::string number(uint64_t value) { return std::to_string(value); }

std::string run_number(uint32_t run) { return std::to_string(run + 1); }

std::string drives_text(const RunRow& run) {
  std::string text;
  for (const DriveEntry& drive : run.drives) {
    if (drive.letter == "Z") continue;  // the home folder with the message files
    if (!text.empty()) text += "; ";
    text += drive.letter + ": ";
    if (drive.image.empty()) {
      text += drive.folder;
    } else {
      text += drive.image;
      if (!drive.image_form.empty()) text += " (" + drive.image_form + ")";
      if (drive.partition) {
        text += " partition " + std::to_string(*drive.partition);
      } else if (drive.offset != 0) {
        text += " offset " + std::to_string(drive.offset);
      }
    }
    if (drive.read_only) text += " (read-only)";
  }
  return text;
}

std::string words_text(const std::vector<std::string>& words, std::string_view between) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : std::string(between)) + word;
  return text;
}

void run_cells(const RunRow& run, TableCells& out) {
  out = {run_number(run.number),
         run.source,
         run.has_start ? run.started : "(no start record)",
         run.version,
         status_text(run),
         run.ended && run.status ? std::string(status_meaning(*run.status)) : std::string(),
         drives_text(run),
         words_text(run.dos_words, " "),
         run.memory_file.empty() ? (run.has_start ? "clean layout" : "") : run.memory_file,
         words_text(run.engines, ", "),
         number(run.directories),
         number(run.files),
         number(run.infected_files),
         number(run.boot_sectors),
         number(run.resident),
         number(run.engine_finds),
         number(run.not_examined)};
}

std::string host_file(const PlaceRow& place) { return place.image.empty() ? place.host_path : place.image; }

std::string partition_text(const PlaceRow& place) {
  if (place.partition >= 0) return std::to_string(place.partition);
  if (!place.image.empty() && place.offset != 0) return "offset " + std::to_string(place.offset);
  return {};
}

std::string found_in(const FindRow& find) {
  switch (find.kind) {
    case FindKind::file: return "file";
    case FindKind::boot_sector: return find.sector == "partition" ? "partition sector" : "boot sector";
    case FindKind::memory: break;
  }
  return "memory";
}

void find_cells(const FindRow& find, TableCells& out) {
  std::string partition = partition_text(find.place);
  if (!find.partition_folder.empty()) partition = find.partition_folder;
  std::string inside = below_text(find.place.below);
  if (find.kind == FindKind::memory && !find.segment.empty()) inside = "segment " + find.segment;
  out = {run_number(find.run),
         found_in(find),
         host_file(find.place),
         partition,
         inside,
         find.place.dos_path,
         find_name(find),
         find.engine.empty() ? "table" : find.engine,
         find.action,
         find.reason,
         find.backup};
}

std::string known(const std::optional<uint64_t>& value) { return value ? number(*value) : std::string(); }

void container_cells(const ContainerRow& row, TableCells& out) {
  uint64_t not_examined = 0;
  for (const auto& [reason, count] : row.not_examined) not_examined += count;
  out = {run_number(row.run),
         row.host_file,
         row.partition >= 0 ? std::to_string(row.partition) : std::string(),
         below_text(row.below),
         row.format,
         row.read,
         known(row.members),
         known(row.examined),
         number(row.infected),
         number(row.boot_sectors),
         number(row.engine_finds),
         number(not_examined),
         counts_text(row.not_examined)};
}

void not_examined_cells(const NotExaminedRow& row, TableCells& out) {
  std::string dos_path = row.place.dos_path;
  if (dos_path.empty() && !row.drive.empty()) dos_path = row.drive + ":";
  std::string detail = row.detail;
  if (!row.engine.empty()) detail = row.engine + (detail.empty() ? "" : ": " + detail);
  out = {run_number(row.run),
         row.what,
         row.reason,
         host_file(row.place),
         partition_text(row.place),
         below_text(row.place.below),
         dos_path,
         detail};
}

// Host names are bytes, and need not be UTF-8: the tables show such a byte
// as U+FFFD.
void as_utf8(TableCells& cells) {
  for (std::string& cell : cells) {
    if (!is_valid_utf8(cell)) cell = valid_utf8(cell);
  }
}

template <typename Row>
std::function<bool(const std::function<void(const TableCells&)>&)> table_rows(
    const Collection& collection, bool (Collection::*each)(const std::function<void(const Row&)>&) const,
    void (*cells)(const Row&, TableCells&)) {
  return [&collection, each, cells](const std::function<void(const TableCells&)>& take) {
    TableCells out;
    return (collection.*each)([&](const Row& row) {
      cells(row, out);
      as_utf8(out);
      take(out);
    });
  };
}

}  // namespace

std::string_view status_meaning(int status) {
  for (const StatusMeaning& meaning : STATUS_MEANINGS) {
    if (meaning.status == status) return meaning.words;
  }
  return {};
}

std::vector<ReportTable> report_tables(const Collection& c) {
  return {
      {"infected",
       "Viruses found",
       "One row for each find: an infected file, boot sector or memory block, or another engine's match, and "
       "what became of it.",
       {{"Run", true}, {"Found in"}, {"Host file"}, {"Partition"}, {"Path inside"}, {"DOS path"}, {"Virus"},
        {"Engine"}, {"Done"}, {"Why"}, {"Original kept at"}},
       c.find_count(),
       table_rows<FindRow>(c, &Collection::each_find, find_cells)},
      {"containers",
       "Containers",
       "One row for each archive and disk image, in the order the walk was done with them; its counts include "
       "everything inside it.",
       {{"Run", true}, {"Container"}, {"Partition"}, {"Path inside"}, {"Format"}, {"Read"}, {"Members", true},
        {"Examined", true}, {"Infected files", true}, {"Infected boot sectors", true}, {"Engine finds", true},
        {"Not examined", true}, {"Why not examined"}},
       c.container_count(),
       table_rows<ContainerRow>(c, &Collection::each_container, container_cells)},
      {"not_examined",
       "Not examined",
       "One row for each file, folder, container, drive or boot sector that was not examined, and why.",
       {{"Run", true}, {"What"}, {"Why"}, {"Host file"}, {"Partition"}, {"Path inside"}, {"DOS path"}, {"Detail"}},
       c.not_examined_count(),
       table_rows<NotExaminedRow>(c, &Collection::each_not_examined, not_examined_cells)},
      {"runs",
       "Runs",
       "One row for each run of the scanner: where its records came from, what it scanned and how it ended.",
       {{"Run", true}, {"Input"}, {"Started"}, {"Version"}, {"Status"}, {"Ended"}, {"Drives and images"},
        {"DOS words"}, {"Memory"}, {"Engines"}, {"Directories", true}, {"Files examined", true},
        {"Infected files", true}, {"Infected boot sectors", true}, {"Resident viruses", true},
        {"Engine finds", true}, {"Not examined", true}},
       c.run_count(),
       table_rows<RunRow>(c, &Collection::each_run, run_cells)},
  };
}

}  // namespace rs::report_tool
