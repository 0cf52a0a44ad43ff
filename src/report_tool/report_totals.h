#pragma once

#include <string>
#include <utility>
#include <vector>

#include "report_tool/collection.h"

namespace rs::report_tool {

using TotalLines = std::vector<std::pair<std::string, std::string>>;

// The totals of the collection as label and value, in the order the page
// and the summary show them.
TotalLines report_totals(const Collection& collection);

// "name 2, other 1" of counts by name.
std::string counts_text(const std::map<std::string, uint64_t>& counts);

}  // namespace rs::report_tool
