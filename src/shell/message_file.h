#pragma once

#include <memory>
#include <string_view>

#include "platform/dos_stream.h"

namespace rs {

void find_home_dir(std::string_view program_path);
std::unique_ptr<DosStream> open_in_home(std::string_view name, std::string_view mode);
// Fills the catalogue; ends the run with status 1 when the file is missing,
// unusable or holds fewer than MESSAGES_NEEDED messages.
void load_messages();

}  // namespace rs
