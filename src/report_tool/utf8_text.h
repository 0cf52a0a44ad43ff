#pragma once

#include <string>
#include <string_view>

namespace rs::report_tool {

bool is_valid_utf8(std::string_view text);

// The text with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD, as the scanner itself writes host names.
std::string valid_utf8(std::string_view text);

}  // namespace rs::report_tool
