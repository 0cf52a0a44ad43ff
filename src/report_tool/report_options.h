#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rs::report_tool {

struct ReportOptions {
  std::vector<std::string> inputs;  // none: standard input
  std::string html;                 // "-": standard output
  std::string csv_folder;
  std::string sarif;                // "-": standard output
  bool summary = false;             // also when no other output is asked for
  bool help = false;
  bool version = false;
};

// The options of a command line (without the program's name); nothing, with
// a line saying why, when they cannot be used.
std::optional<ReportOptions> parse_report_options(const std::vector<std::string>& words, std::string& error);

extern const char* const REPORT_HELP;

}  // namespace rs::report_tool
