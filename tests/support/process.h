#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace rs::test {

struct ProcessResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;  // standard output
  std::string err;  // standard error
  long peak_kilobytes = 0;  // its largest resident set, as the kernel counted it
};

struct ProcessOptions {
  std::string directory;                // where it runs; empty: here
  std::vector<std::string> environment;  // NAME=VALUE to set, NAME alone to remove
};

// Runs a program to its end with standard input empty and no controlling
// terminal (a test never draws on the developer's terminal).
ProcessResult run_process(const std::vector<std::string>& command,
                          const ProcessOptions& options = {});

// Starts a program in a session of its own, as run_process does, with its
// output thrown away and SIGINT and SIGTERM doing what they do by default;
// the caller signals it and waits for it.
pid_t process_start(const std::vector<std::string>& command, const ProcessOptions& options = {});

// The retroscan program of this build.
std::string retroscan_binary();

}  // namespace rs::test
