#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rs {

struct DriveOption {
  char letter = 0;    // 'A' to 'Z'
  std::string path;   // a host folder or a disk image file
  bool read_only = false;
  // Of a disk image, "PATH@N": its partition N alone (as fdisk numbers
  // them); "PATH@@OFFSET": the file system that starts OFFSET bytes into it.
  std::optional<int> partition;
  std::optional<uint64_t> offset;
  std::string given;  // the path as given, "@N" or "@@OFFSET" included
};

// What the command line says about the machine, and the DOS words.
struct HostOptions {
  std::vector<DriveOption> drives;
  std::optional<char> current_drive;
  std::optional<std::string> home;
  std::optional<std::string> memory_file;
  std::optional<uint16_t> first_mcb;
  std::optional<std::string> memory_out;
  bool monitor = false;
  std::optional<std::string> printer;  // "-" is standard output
  bool mono = false;
  std::optional<std::string> keys;
  std::optional<std::string> keys_file;
  bool headless = false;
  bool batch = false;
  std::optional<std::string> screen_log;
  std::optional<std::string> json;  // "-" is standard output
  bool found_status = false;
  bool no_found_status = false;  // a batch run keeps status 0 for a find
  bool quiet = false;            // no batch lines on standard output, no progress line
  bool progress = false;         // the progress on standard error, whatever it is
  std::optional<std::string> files_from;  // a list of host paths, each scanned in a turn; "-" is standard input
  bool null_separated = false;            // the list's paths end with NUL bytes, not line feeds
  std::vector<std::string> excludes;      // globs of what the walk leaves out
  bool list = false;                      // a record for every file examined, with its digests
  std::optional<std::string> report;
  bool report_append = false;
  std::optional<std::string> backup;  // the folder for copies of originals
  bool keep_dates = false;
  bool no_containers = false;  // archives and disk images met in the walk are plain files
  // Signature engines beside the tables: YARA rule files, in the order
  // given; ClamAV's database (a folder or a file); a running clamd's unix
  // socket, and how long to wait for its answer.
  std::vector<std::string> yara;
  std::optional<std::string> clamav;
  std::optional<std::string> clamd;
  int clamd_timeout = 30;
  bool help = false;
  bool version = false;
  std::vector<std::string> dos_words;
  // How many of the DOS words came before a lone "--": only they may be host
  // paths; every word after it is a DOS word as it stands.
  size_t words_before_end = 0;
};

struct HostOptionsResult {
  HostOptions options;
  std::string error;  // one line for standard error; empty when the options were understood
};

// arguments: the words after the program's name.
HostOptionsResult parse_host_options(const std::vector<std::string>& arguments);

}  // namespace rs
