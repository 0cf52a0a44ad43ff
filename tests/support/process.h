#pragma once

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

// The retroscan program of this build.
std::string retroscan_binary();

}  // namespace rs::test
