#pragma once

#include <string_view>

namespace rs::test {

// Fills the message catalogue from the message file at the DOS path `path`
// as the program reads it at start-up: every piece of a line read is a
// message of its own, and lines that start with '*' are left out. The program's
// own reading belongs to the shell; this one is for the tests of the layers
// below it, and the shell's tests hold that the two agree. False when the
// file cannot be opened.
[[nodiscard]] bool read_messages(std::string_view path);

}  // namespace rs::test
