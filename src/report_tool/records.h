#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rs::report_tool {

// Where a thing the scanner met lies: its DOS path, and on the host a file
// of a host folder, or a drive's disk image. A file inside containers also
// has `inside`, its DOS path below the outermost container's host file (or
// below the root of a mounted image), and, where the record gives them, the
// containers' and the member's own names. Host paths and names are the
// host's exact bytes where the record gives them (`_base64`), which need not
// be UTF-8.
struct Place {
  std::string dos_path;
  std::string host_path;
  std::string image;
  std::optional<int> partition;
  uint64_t offset = 0;
  std::string image_form;  // the form of the decoded disk image it lies in
  std::string inside;
  std::vector<std::string> names;  // outermost container first, the member last
};

struct DriveEntry {
  std::string letter;
  std::string folder;
  std::string image;
  std::optional<int> partition;
  uint64_t offset = 0;
  std::string image_form;
  bool read_only = false;
};

struct StartRecord {
  std::string version;
  std::string started;  // local time with its offset from UTC
  std::vector<std::string> dos_words;
  std::vector<DriveEntry> drives;
  std::string memory_source;  // "clean" or "dump"
  std::string memory_file;
  std::vector<std::string> engines;  // the signature engines beside the tables
};

// What became of a find: a file's repair, a boot sector's restore.
struct Outcome {
  std::string result;
  std::string reason;
  std::string backup;
  std::optional<int> passes;
};

enum class FindKind { file, boot_sector, memory };

// A virus found: in a file, a boot sector or memory. `engine` is empty for
// the scanner's own tables; another engine names its rule or signature.
struct FindRecord {
  FindKind kind = FindKind::file;
  Place place;
  std::string virus;
  std::string engine;
  std::string rule_namespace;
  std::optional<int> row;  // the table row, or the memory-signature entry
  std::optional<Outcome> outcome;
  // A boot sector read for a drive's turn.
  std::string drive;
  std::string bios_drive;
  std::string sector;  // "partition", "boot" or "floppy"
  std::optional<uint64_t> byte_offset;
  // A resident virus, or another engine's find in memory.
  std::string segment;
  bool neutralised = false;
  std::string memory_file;
};

struct NotExaminedRecord {
  std::string what;  // file, folder, path_word, container, drive, boot_sector, memory
  std::string reason;
  std::string drive;
  Place place;
  std::string engine;  // an engine that could not look at it, and why
  std::string detail;
};

// An archive or disk image the walk met, with what lay in it at every depth.
struct ContainerRecord {
  Place place;
  std::string format;
  std::string read;  // "whole", or why not
  uint64_t members = 0;
  uint64_t examined = 0;
  uint64_t infected = 0;
  uint64_t boot_sectors = 0;
  uint64_t engine_finds = 0;
  std::map<std::string, uint64_t> not_examined;  // by reason
};

struct SummaryRecord {
  std::string drive;
  uint64_t directories = 0;
  uint64_t files = 0;
  uint64_t files_seen = 0;
};

struct EndRecord {
  std::optional<int> status;
};

// One examined file, as a listing run gives it.
struct FileRecord {
  Place place;
};

using Record = std::variant<StartRecord, FindRecord, NotExaminedRecord, ContainerRecord, SummaryRecord, EndRecord,
                            FileRecord>;

// A line read: its record, or why it is not understood.
struct ReadResult {
  std::optional<Record> record;
  std::string problem;
};

// One line of JSON Lines. Fields that are missing, null or of another type
// read as absent, and fields not known here are passed over, so records of a
// later version with more in them still read; a line that is no JSON object,
// or whose kind is not known, is not understood.
ReadResult read_record(std::string_view line);

}  // namespace rs::report_tool
