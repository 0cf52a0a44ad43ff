#include "report_tool/report_tables.h"

#include "report_tool/report_totals.h"

namespace rs::report_tool {

namespace {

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
      if (drive.partition) text += " partition " + std::to_string(*drive.partition);
      else if (drive.offset != 0) text += " offset " + std::to_string(drive.offset);
    }
    if (drive.read_only) text += " (read-only)";
  }
  return text;
}

std::string words_text(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

void run_cells(const Collection& c, size_t index, std::vector<std::string>& out) {
  const RunRow& run = c.runs()[index];
  out = {run_number(static_cast<uint32_t>(index)),
         run.source,
         run.has_start ? run.started : "(no start record)",
         run.version,
         status_text(run),
         drives_text(run),
         words_text(run.dos_words),
         run.memory_file.empty() ? (run.has_start ? "clean layout" : "") : run.memory_file,
         number(run.directories),
         number(run.files),
         number(run.infected_files),
         number(run.boot_sectors),
         number(run.resident),
         number(run.not_examined)};
}

std::string host_file(const Collection& c, const PlaceRow& place) {
  return std::string(place.image ? c.text(place.image) : c.text(place.host_path));
}

std::string partition_text(const PlaceRow& place) {
  if (place.partition >= 0) return std::to_string(place.partition);
  if (place.image && place.offset != 0) return "offset " + std::to_string(place.offset);
  return {};
}

std::string found_in(const Collection& c, const FindRow& find) {
  switch (find.kind) {
    case FindKind::file: return "file";
    case FindKind::boot_sector: return c.text(find.sector) == "partition" ? "partition sector" : "boot sector";
    case FindKind::memory: break;
  }
  return "memory";
}

void find_cells(const Collection& c, size_t index, std::vector<std::string>& out) {
  const FindRow& find = c.finds()[index];
  const RunRow& run = c.runs()[find.run];
  const bool memory = find.kind == FindKind::memory;
  std::string partition = partition_text(find.place);
  if (find.partition_folder) partition = std::string(c.text(find.partition_folder));
  std::string inside = below_text(c.text(find.place.below));
  if (memory && find.segment) inside = "segment " + std::string(c.text(find.segment));
  const std::string_view engine = c.text(find.engine);
  out = {run_number(find.run),
         found_in(c, find),
         memory ? run.memory_file : host_file(c, find.place),
         partition,
         inside,
         std::string(c.text(find.place.dos_path)),
         c.find_name(find),
         engine.empty() ? "table" : std::string(engine),
         std::string(c.text(find.action)),
         std::string(c.text(find.reason)),
         std::string(c.text(find.backup))};
}

void container_cells(const Collection& c, size_t index, std::vector<std::string>& out) {
  const ContainerRow& row = c.containers()[index];
  const RunRow& run = c.runs()[row.run];
  std::string members;
  std::string examined;
  if (run.lists_files) {
    members = number(row.listed + row.not_examined_files);
    examined = number(row.listed);
  } else if (row.summarised) {
    members = number(row.summary_seen);
    examined = number(row.summary_examined);
  }
  uint64_t not_examined = 0;
  for (const auto& [reason, count] : row.not_examined) not_examined += count;
  out = {run_number(row.run),
         std::string(c.text(row.host_file)),
         row.partition >= 0 ? std::to_string(row.partition) : std::string(),
         below_text(c.text(row.below)),
         members,
         examined,
         number(row.infected),
         number(row.boot_sectors),
         number(not_examined),
         counts_text(row.not_examined)};
}

void not_examined_cells(const Collection& c, size_t index, std::vector<std::string>& out) {
  const NotExaminedRow& row = c.not_examined()[index];
  std::string dos_path(c.text(row.place.dos_path));
  if (dos_path.empty() && row.drive) dos_path = std::string(c.text(row.drive)) + ":";
  out = {run_number(row.run),
         std::string(c.text(row.what)),
         std::string(c.text(row.reason)),
         host_file(c, row.place),
         partition_text(row.place),
         below_text(c.text(row.place.below)),
         dos_path};
}

}  // namespace

std::vector<ReportTable> report_tables(const Collection& c) {
  return {
      {"infected",
       "Viruses found",
       "One row for each find: an infected file, boot sector or memory block, and what became of it.",
       {{"Run", true}, {"Found in"}, {"Host file"}, {"Partition"}, {"Path inside"}, {"DOS path"}, {"Virus"},
        {"Engine"}, {"Done"}, {"Why"}, {"Original kept at"}},
       c.finds().size(),
       find_cells},
      {"containers",
       "Containers",
       "One row for each archive and disk image the records name; its counts include everything inside it.",
       {{"Run", true}, {"Container"}, {"Partition"}, {"Path inside"}, {"Members", true}, {"Examined", true},
        {"Infected files", true}, {"Infected boot sectors", true}, {"Not examined", true}, {"Why not examined"}},
       c.containers().size(),
       container_cells},
      {"not_examined",
       "Not examined",
       "One row for each file, folder, container, drive or boot sector that was not examined, and why.",
       {{"Run", true}, {"What"}, {"Why"}, {"Host file"}, {"Partition"}, {"Path inside"}, {"DOS path"}},
       c.not_examined().size(),
       not_examined_cells},
      {"runs",
       "Runs",
       "One row for each run of the scanner: where its records came from, what it scanned and how it ended.",
       {{"Run", true}, {"Input"}, {"Started"}, {"Version"}, {"Status"}, {"Drives and images"}, {"DOS words"},
        {"Memory"}, {"Directories", true}, {"Files examined", true}, {"Infected files", true},
        {"Infected boot sectors", true}, {"Resident viruses", true}, {"Not examined", true}},
       c.runs().size(),
       run_cells},
  };
}

}  // namespace rs::report_tool
