#include "report_tool/report_main.h"

#include <array>
#include <ctime>
#include <fstream>
#include <iostream>

#include "report_tool/collection.h"
#include "report_tool/csv_tables.h"
#include "report_tool/html_page.h"
#include "report_tool/record_input.h"
#include "report_tool/report_options.h"
#include "report_tool/sarif_log.h"
#include "report_tool/text_summary.h"
#include "report_tool/utf8_text.h"

namespace rs::report_tool {

namespace {

constexpr int STATUS_PROBLEM = 2;
// Records not understood are named up to this many, then only counted.
constexpr uint64_t PROBLEMS_NAMED = 20;

void say(const std::string& line) { std::cerr << "retroscan-report: " << line << "\n"; }

// Every record of every input into the collection; false when an input
// could not be read.
bool read_inputs(const std::vector<std::string>& files, Collection& collection) {
  std::string source;
  for (const std::string& file : files) {
    const std::string name = file == "-" ? "standard input" : file;
    std::string error;
    const auto take = [&](std::string_view line, uint64_t number) {
      if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
      source = name + ":" + std::to_string(number);
      const ReadResult read = read_record(line);
      if (read.record) {
        collection.add(*read.record, source);
        return;
      }
      collection.add_not_understood();
      if (collection.totals().not_understood <= PROBLEMS_NAMED) say(valid_utf8(source) + ": " + read.problem);
    };
    if (!read_lines(file, take, error)) {
      say(error);
      return false;
    }
  }
  collection.finish();
  const uint64_t not_understood = collection.totals().not_understood;
  if (not_understood > 0) {
    std::string line = std::to_string(not_understood) + (not_understood == 1 ? " record" : " records") +
                       " not understood, left out of the report";
    if (not_understood > PROBLEMS_NAMED) line += " (the first " + std::to_string(PROBLEMS_NAMED) + " named above)";
    say(line);
  }
  return true;
}

std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  std::array<char, 40> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", &t);
  return text.data();
}

// Writes one output to FILE or to standard output ("-"); `write` says
// whether the rows it is made of could be read back.
template <typename Write>
bool write_output(const std::string& target, const char* what, const Collection& collection, Write write) {
  const auto unread = [&] {
    say(std::string("cannot read back the rows of the ") + what + ": " + collection.problem());
    return false;
  };
  if (target == "-") {
    const bool read_back = write(std::cout);
    std::cout.flush();
    if (!read_back) return unread();
    if (std::cout) return true;
    say(std::string("cannot write the ") + what + " to standard output");
    return false;
  }
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) {
    say(std::string("cannot make the ") + what + " " + target);
    return false;
  }
  const bool read_back = write(out);
  out.close();
  if (!read_back) return unread();
  if (!out) {
    say(std::string("cannot write the ") + what + " " + target);
    return false;
  }
  return true;
}

bool write_outputs(const ReportOptions& options, const Collection& collection) {
  bool written = true;
  if (!options.html.empty()) {
    const PageFacts facts{local_time_now(), options.inputs};
    written &= write_output(options.html, "page", collection, [&](std::ostream& out) {
      return write_html_page(collection, facts, out);
    });
  }
  if (!options.sarif.empty()) {
    written &= write_output(options.sarif, "SARIF log", collection, [&](std::ostream& out) {
      return write_sarif_log(collection, out);
    });
  }
  if (!options.csv_folder.empty()) {
    std::string error;
    if (!write_csv_tables(collection, options.csv_folder, error)) {
      say(error);
      written = false;
    }
  }
  if (options.summary) {
    write_text_summary(collection, std::cout);
    std::cout.flush();
  }
  return written;
}

}  // namespace

int report_main(const std::vector<std::string>& words) {
  std::string error;
  const auto options = parse_report_options(words, error);
  if (!options) {
    say(error);
    return STATUS_PROBLEM;
  }
  if (options->help) {
    std::cout << REPORT_HELP;
    return 0;
  }
  if (options->version) {
    std::cout << "retroscan-report " << RETROSCAN_VERSION << "\n";
    return 0;
  }
  std::vector<std::string> files;
  if (!input_files(options->inputs.empty() ? std::vector<std::string>{"-"} : options->inputs, files, error)) {
    say(error);
    return STATUS_PROBLEM;
  }
  Collection collection;
  if (!read_inputs(files, collection)) return STATUS_PROBLEM;
  if (const std::string problem = collection.problem(); !problem.empty()) {
    say(problem);
    return STATUS_PROBLEM;
  }
  return write_outputs(*options, collection) ? 0 : STATUS_PROBLEM;
}

}  // namespace rs::report_tool
