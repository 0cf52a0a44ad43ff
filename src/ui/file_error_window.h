#pragma once

#include <string_view>

namespace rs {

// The framed window of a start-up failure (the message or title file `name`,
// looked for in the DOS folder `folder`, is missing or unusable): two lines,
// a key, every window closed, status 1. The run's end carries the window's
// text and where the file was looked for, for whoever started the program.
[[noreturn]] void exit_with_file_error(std::string_view folder, std::string_view name, std::string_view first_line,
                                       std::string_view second_line);

}  // namespace rs
