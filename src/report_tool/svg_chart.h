#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rs::report_tool {

using ChartBars = std::vector<std::pair<std::string, uint64_t>>;

// A bar chart as inline SVG: one bar a label, the largest first, at most
// `most` bars with the rest added up in a last bar. `title` names it for
// screen readers.
std::string svg_bar_chart(std::string_view title, ChartBars bars, size_t most);

}  // namespace rs::report_tool
