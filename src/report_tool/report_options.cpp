#include "report_tool/report_options.h"

#include <array>
#include <string_view>

namespace rs::report_tool {

const char* const REPORT_HELP =
    "Usage: retroscan-report [OPTIONS] [INPUT...]\n"
    "A report of one or many runs of retroscan from their JSON Lines (retroscan --json).\n"
    "An INPUT is a file of records, a folder (its .jsonl files, sub-folders too, in the\n"
    "order of their paths) or - for standard input, which is also read when none is named.\n"
    "\n"
    "  --html FILE     one self-contained page: the runs, the totals, charts of the viruses\n"
    "                  found and of what was not examined, and the tables of the finds, the\n"
    "                  containers and the things not examined, sortable and filterable\n"
    "  --csv DIR       the same tables as CSV files (RFC 4180, UTF-8): runs.csv, infected.csv,\n"
    "                  containers.csv and not_examined.csv in DIR, made when it is not there;\n"
    "                  a cell that would begin with = + - @, a tab or a carriage return begins\n"
    "                  with an apostrophe (') first, so that no spreadsheet takes a name from\n"
    "                  an archive for a formula\n"
    "  --sarif FILE    SARIF 2.1.0: a run for each run of the scanner, a rule for each virus\n"
    "                  and for each rule or signature of another engine, a result for each\n"
    "                  find, located in nested artifacts\n"
    "  --summary       the totals as text on standard output; the default when no other\n"
    "                  output is asked for\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "FILE may be - for standard output. A record that is not understood (a broken line, a\n"
    "kind of record of a later version) is counted and named on standard error, and the\n"
    "report is made of the others. The rows are kept in unnamed temporary files in TMPDIR\n"
    "(else /tmp) while the outputs are written.\n"
    "\n"
    "Exit status: 0 the report was made; 2 a bad option, an input that cannot be read or an\n"
    "output that cannot be written.\n";

namespace {

struct ValueOption {
  std::string_view name;
  std::string ReportOptions::*target;
};

struct FlagOption {
  std::string_view name;
  bool ReportOptions::*target;
};

constexpr std::array<FlagOption, 3> FLAG_OPTIONS = {{
    {"--summary", &ReportOptions::summary},
    {"--help", &ReportOptions::help},
    {"--version", &ReportOptions::version},
}};

constexpr std::array<ValueOption, 3> VALUE_OPTIONS = {{
    {"--html", &ReportOptions::html},
    {"--csv", &ReportOptions::csv_folder},
    {"--sarif", &ReportOptions::sarif},
}};

// The option's value: the rest of "--name=VALUE" or the next word.
bool take_value(const std::vector<std::string>& words, size_t& i, std::string_view name, std::string& value,
                std::string& error) {
  const std::string& word = words[i];
  if (word.size() > name.size() && word[name.size()] == '=') {
    value = word.substr(name.size() + 1);
  } else if (i + 1 < words.size()) {
    value = words[++i];
  } else {
    error = std::string(name) + " needs a value";
    return false;
  }
  if (value.empty()) {
    error = std::string(name) + " needs a value";
    return false;
  }
  return true;
}

bool take_option(const std::vector<std::string>& words, size_t& i, ReportOptions& options, std::string& error) {
  const std::string& word = words[i];
  for (const FlagOption& option : FLAG_OPTIONS) {
    if (word == option.name) {
      options.*option.target = true;
      return true;
    }
  }
  for (const ValueOption& option : VALUE_OPTIONS) {
    if (word == option.name || word.rfind(std::string(option.name) + "=", 0) == 0) {
      return take_value(words, i, option.name, options.*option.target, error);
    }
  }
  error = "unknown option " + word + " (see --help)";
  return false;
}

}  // namespace

std::optional<ReportOptions> parse_report_options(const std::vector<std::string>& words, std::string& error) {
  ReportOptions options;
  bool options_end = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_end || word == "-" || word.rfind("-", 0) != 0) {
      options.inputs.push_back(word);
    } else if (word == "--") {
      options_end = true;
    } else if (!take_option(words, i, options, error)) {
      return std::nullopt;
    }
  }
  if (options.html == "-" && options.sarif == "-") {
    error = "--html and --sarif cannot both go to standard output";
    return std::nullopt;
  }
  const bool on_standard_output = options.html == "-" || options.sarif == "-";
  if (options.html.empty() && options.csv_folder.empty() && options.sarif.empty()) options.summary = true;
  if (on_standard_output && options.summary) {
    error = "--summary and a page or log on standard output cannot be used together";
    return std::nullopt;
  }
  return options;
}

}  // namespace rs::report_tool
