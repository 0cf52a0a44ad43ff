#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/storage/sector_store.h"

namespace rs {

// What a helper program may take.
struct HelperLimits {
  std::chrono::milliseconds time{30'000};  // wall clock, then it is killed
  uint64_t memory = uint64_t{1} << 30;     // address space
  uint64_t output = uint64_t{256} << 20;   // bytes of all it writes, and of any one file
  uint32_t files = 10'000;                 // files and folders it makes
  size_t standard_output = 1 << 20;        // bytes of its standard output kept
};

// A program of the system (an archiver) run on an archive: an absolute path
// and its arguments, never a command line; `archive_name` is the name the
// archive has in the helper's folder, where the arguments may name it.
struct HelperCommand {
  std::string program;
  std::vector<std::string> arguments;
  std::string archive_name = "ARCHIVE";
};

enum class HelperOutcome : uint8_t {
  done,     // it ended with status 0
  damaged,  // it failed, or was stopped at a limit: what it made is still given
  not_run,  // it could not be started, or not inside its walls
};

struct HelperResult {
  HelperOutcome outcome = HelperOutcome::not_run;
  std::string reason;  // for a person: "exit status 3", "time limit" ...
  std::string standard_output;
};

// A file the helper made: its path below the folder ("DIR/X.COM") and an
// open descriptor of it, to be read before the call returns.
struct HelperFile {
  std::string path;
  uint64_t size = 0;
  int fd = -1;
};

// Runs a helper on an archive in a private temporary folder (made below
// $TMPDIR, else /tmp, and removed after, whatever happens), which is its
// current folder and its HOME, with the archive copied in. It gets standard
// input from /dev/null, no descriptor but its own three, an environment of a
// few fixed variables, limits on time, memory, output and files, no network
// (a network namespace of its own where the kernel allows one, and sockets
// refused in any case) and no right to write outside its folder (Landlock;
// where the kernel has none it is not run). Afterwards every regular file in
// the folder is handed to `on_file`, opened without following a link, so
// nothing the helper made can lead outside.
HelperResult run_helper(const HelperCommand& command, const SectorStore& archive, const HelperLimits& limits,
                        const std::function<void(const HelperFile&)>& on_file);

}  // namespace rs
