#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "report_tool/collection.h"

namespace rs::report_tool {

struct PageFacts {
  std::string made;  // when the page was made, local time
  std::vector<std::string> inputs;
};

// One self-contained page: totals, charts and the tables, with the rows as
// one JSON text the page's own script shows a page at a time, sorted and
// filtered. Nothing in it is fetched from anywhere. False when the rows
// could not be read back.
bool write_html_page(const Collection& collection, const PageFacts& facts, std::ostream& out);

}  // namespace rs::report_tool
