#pragma once

#include <string_view>

namespace rs {

// Puts a text on an interior row of the current window, centred for a window
// of this width, in the window's colours.
void put_centred(int width, int row, std::string_view text);

// The framed window of a start-up failure (the message or title file is
// missing or unusable): two lines, a key, every window closed, status 1.
[[noreturn]] void end_with_file_error(std::string_view first_line, std::string_view second_line);

}  // namespace rs
