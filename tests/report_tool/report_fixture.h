#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/disk_images.h"
#include "support/process.h"

namespace rs::test {

// retroscan-report of this build with these arguments, run in `directory`
// (here when empty).
inline ProcessResult report_tool(const std::vector<std::string>& arguments, const std::string& directory = {}) {
  std::vector<std::string> command = {REPORT_TOOL_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run_process(command, {directory, {}});
}

// A test's script with a JSON argument on its standard input; what it
// printed, read as JSON.
inline nlohmann::json run_script(const std::string& script, const std::vector<std::string>& arguments,
                                 const nlohmann::json& input = nullptr) {
  const TempDir scratch;
  const std::string input_file = scratch.file("input.json");
  write_file(input_file, [&] {
    const std::string text = input.dump();
    return std::vector<uint8_t>(text.begin(), text.end());
  }());
  std::string command = "python3 " + shell_quoted(std::string(REPORT_TOOL_SCRIPTS) + "/" + script);
  for (const auto& argument : arguments) command += " " + shell_quoted(argument);
  const ProcessResult run = run_process({"sh", "-c", command + " < " + shell_quoted(input_file)});
  EXPECT_EQ(run.status, 0) << script << ": " << run.err;
  const nlohmann::json output = nlohmann::json::parse(run.out, nullptr, false);
  EXPECT_FALSE(output.is_discarded()) << script << " printed: " << run.out << run.err;
  return output.is_discarded() ? nlohmann::json() : output;
}

// The CSV files of a folder as Python's csv module reads them: file name ->
// rows of cells, header first.
inline nlohmann::json csv_read_back(const std::string& folder) { return run_script("csv_rows.py", {folder}); }

// What the page shows after each step (JavaScript evaluated in it, with the
// driver's helpers, or {"media": "print"}), with the errors it raised and
// the addresses it asked for.
inline nlohmann::json drive_page(const std::string& page, const std::vector<nlohmann::json>& steps) {
  return run_script("page_driver.py", {page}, steps);
}

// A table of a page as the test's JSON has it: rows of text cells.
using TableRows = std::vector<std::vector<std::string>>;

inline TableRows table_rows(const nlohmann::json& rows) {
  TableRows table;
  for (const auto& row : rows) table.push_back(row.get<std::vector<std::string>>());
  return table;
}

}  // namespace rs::test
