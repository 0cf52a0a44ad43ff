#pragma once

#include <string_view>

namespace rs::report_tool {

// What a reason a thing was not examined, or the result a find came to, says
// in a few words for a person; empty for one the scanner does not give.
std::string_view reason_words(std::string_view reason);
std::string_view result_words(std::string_view result);

}  // namespace rs::report_tool
