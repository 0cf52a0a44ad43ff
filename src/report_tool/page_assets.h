#pragma once

#include <string_view>

namespace rs::report_tool {

// The page's style sheet and script, built in from page/report.css and
// page/report.js.
extern const std::string_view PAGE_STYLE;
extern const std::string_view PAGE_SCRIPT;

}  // namespace rs::report_tool
