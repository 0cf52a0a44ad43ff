#pragma once

#include <string>
#include <vector>

namespace rs {

// The Linux program: builds the PC from the command line (the words after
// the program's name), runs the DOS program on it and returns the exit
// status: 0 a normal end, 1 a missing or unusable message or title file (the
// program's own end), 2 a host-level error or a batch run that could not go
// on, told in one line on standard error, 3 (with --found-status) a normal
// end that found a virus.
int host_main(const std::vector<std::string>& arguments);

// What --help and --version print.
extern const char* const HOST_HELP;
std::string host_version_line();

}  // namespace rs
