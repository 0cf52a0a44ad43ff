#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report_tool/records.h"
#include "report_tool/row_spool.h"

namespace rs::report_tool {

// The rows the report's tables are made of, as the collection keeps them on
// disk (row_spool.h): each written and read back field by field.

// Between the own names of a place's containers and member in `below`.
constexpr char NAME_SEPARATOR = '\x1f';

// `below` as tables show it: the names joined with "/".
std::string below_text(std::string_view below);

// Where a find or a thing not examined lies, as table rows keep it.
struct PlaceRow {
  std::string host_path;  // a file of a host folder, or the outermost container's
  std::string image;      // a mounted drive's image
  int32_t partition = -1;
  uint64_t offset = 0;
  std::string image_form;  // the decoded disk image it lies in
  // The path below the outermost container or the image's root: a DOS
  // path, or the members' own names separated by NAME_SEPARATOR.
  std::string below;
  std::string dos_path;
  bool names_given = false;
};

// What a run's records count, or all runs' together.
struct RecordCounts {
  uint64_t directories = 0;
  uint64_t files = 0;
  uint64_t files_seen = 0;
  uint64_t infected_files = 0;
  uint64_t boot_sectors = 0;
  uint64_t resident = 0;
  uint64_t engine_finds = 0;
  uint64_t not_examined = 0;

  // The count a find adds to: an infected file, boot sector or resident
  // virus of the table (`table`), or a match of another engine.
  uint64_t& of_find(bool table, FindKind kind) {
    if (!table) return engine_finds;
    if (kind == FindKind::file) return infected_files;
    return kind == FindKind::boot_sector ? boot_sectors : resident;
  }
  std::array<uint64_t*, 8> all() {
    return {&directories, &files, &files_seen, &infected_files, &boot_sectors, &resident, &engine_finds, &not_examined};
  }
};

// One run of the scanner: from its start record to its end record.
struct RunRow : RecordCounts {
  uint32_t number = 0;  // from 0, in the order the runs were read
  std::string source;   // "out/a.jsonl:1", where its first record stands
  bool has_start = false;
  std::string started;
  std::string version;
  std::vector<std::string> dos_words;
  std::vector<DriveEntry> drives;
  std::string memory_file;  // the dump scanned, empty for the clean layout
  std::vector<std::string> engines;
  bool ended = false;  // its end record was read
  std::optional<int> status;
  bool lists_files = false;       // it gave a record for each file examined
  bool has_containers = false;    // it gave a record for each container

  const DriveEntry* drive(std::string_view letter) const;
};

// The exit status of a run, "no end record" when the process was ended
// before it could write one.
std::string status_text(const RunRow& run);

struct FindRow {
  uint32_t run = 0;
  FindKind kind = FindKind::file;
  PlaceRow place;
  std::string virus;
  std::string engine;  // empty for the scanner's own tables
  std::string rule_namespace;
  int32_t row = -1;
  std::string action;
  std::string reason;
  std::string backup;
  std::string drive;
  std::string bios_drive;
  std::string sector;
  std::optional<uint64_t> byte_offset;  // of a boot sector in its image file
  std::string partition_folder;         // "PART2": the partition of an image met in the walk
  std::string segment;
};

struct NotExaminedRow {
  uint32_t run = 0;
  std::string what;
  std::string reason;
  std::string drive;
  PlaceRow place;
  std::string engine;
  std::string detail;
};

// An archive or disk image, in one run, with what lay in it at every depth:
// from the scanner's record of it, or, for runs that give none, gathered
// from the records that name it.
struct ContainerRow {
  uint32_t run = 0;
  std::string host_file;  // the host file of the outermost container, or a mounted drive's image
  bool mounted = false;
  int32_t partition = -1;
  std::string below;   // a nested container's path below the host file
  std::string format;  // as the scanner names it, or a decoded image's form
  std::string read;    // "whole", or why not; empty where not known
  std::optional<uint64_t> members;
  std::optional<uint64_t> examined;
  uint64_t infected = 0;
  uint64_t boot_sectors = 0;
  uint64_t engine_finds = 0;
  std::map<std::string, uint64_t> not_examined;  // by reason
};

void write_row(RowSpool::Writer& out, const RunRow& row);
void write_row(RowSpool::Writer& out, const FindRow& row);
void write_row(RowSpool::Writer& out, const NotExaminedRow& row);
void write_row(RowSpool::Writer& out, const ContainerRow& row);
void read_row(RowSpool::Reader& in, RunRow& row);
void read_row(RowSpool::Reader& in, FindRow& row);
void read_row(RowSpool::Reader& in, NotExaminedRow& row);
void read_row(RowSpool::Reader& in, ContainerRow& row);

}  // namespace rs::report_tool
