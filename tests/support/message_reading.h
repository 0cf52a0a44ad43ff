#pragma once

#include <string_view>

namespace rs::test {

// Fills the message catalogue from the message file at the DOS path `path`
// as the program reads it at start-up (catalogue_read), for the tests of the
// layers below the shell, which finds the file and refuses one too short;
// the shell's tests hold that the two give the same catalogue. False when the
// file cannot be opened.
[[nodiscard]] bool read_messages(std::string_view path);

}  // namespace rs::test
