#pragma once

#include <memory>
#include <string>

#include "platform/dos_types.h"

namespace rs {

class Pc;

// A DOS drive over a host folder; nullptr and an error line when the folder
// cannot be used.
std::unique_ptr<DosDrive> make_host_folder_drive(const std::string& folder, bool read_only,
                                                 std::string& error);

// A DOS word that is a host path (it starts with "/", "./", "../" or "~") is
// mounted on a free drive letter and replaced by that drive's DOS path.
// Returns false with an error line when the path cannot be mounted; other
// words are left as they are and give true.
bool mount_host_path_word(Pc& machine, std::string& word, std::string& error);

}  // namespace rs
