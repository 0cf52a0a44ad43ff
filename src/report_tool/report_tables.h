#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report_tool/collection.h"

namespace rs::report_tool {

struct Column {
  std::string_view name;
  bool number = false;  // sorted as a number; empty cells are unknown
};

// A table of the report, as the page and the CSV files show it.
struct ReportTable {
  std::string_view id;     // the CSV file's name without ".csv", the page's anchor
  std::string_view title;
  std::string_view about;  // one line under the title
  std::vector<Column> columns;
  size_t rows = 0;
  // The cells of row `index`, one per column.
  void (*cells)(const Collection& collection, size_t index, std::vector<std::string>& out) = nullptr;
};

// The viruses found, the containers, what was not examined and the runs,
// in the order the page shows them.
std::vector<ReportTable> report_tables(const Collection& collection);

}  // namespace rs::report_tool
