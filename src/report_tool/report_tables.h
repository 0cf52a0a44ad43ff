#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "report_tool/collection.h"

namespace rs::report_tool {

struct Column {
  std::string_view name;
  bool number = false;  // sorted as a number; empty cells are unknown
};

using TableCells = std::vector<std::string>;

// A table of the report, as the page and the CSV files show it.
struct ReportTable {
  std::string_view id;     // the CSV file's name without ".csv", the page's anchor
  std::string_view title;
  std::string_view about;  // one line under the title
  std::vector<Column> columns;
  uint64_t rows = 0;
  // The cells of each row in turn, one per column, as UTF-8; false when the
  // rows could not be read back.
  std::function<bool(const std::function<void(const TableCells&)>&)> each;
};

// The viruses found, the containers, what was not examined and the runs,
// in the order the page shows them.
std::vector<ReportTable> report_tables(const Collection& collection);

// How a run with this exit status ended, in a few words; empty for a status
// the scanner does not give.
std::string_view status_meaning(int status);

}  // namespace rs::report_tool
