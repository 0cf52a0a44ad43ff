#pragma once

#include <memory>
#include <string_view>

#include "platform/dos_stream.h"

namespace rs {

// The program's own texts in place of their defaults: lines "name text" of
// this file in the home folder ("*" lines are comments).
inline constexpr std::string_view NAMED_MESSAGE_FILE = "vmsgsx.txt";

void find_home_dir(std::string_view program_path);
std::unique_ptr<DosStream> open_in_home(std::string_view name, std::string_view mode);
// Takes the texts of NAMED_MESSAGE_FILE, when there is one; a line that
// names no text of the program, has none, or whose conversions are not its
// default's is left out, and a note for standard error says so.
void load_named_messages();
// Fills the catalogue; ends the run with status 1 when the file is missing,
// unusable or holds fewer than MESSAGES_NEEDED messages.
void load_messages();

}  // namespace rs
