#pragma once

#include <memory>
#include <string>

#include "host/read_ahead.h"
#include "platform/dos_types.h"

namespace rs {

// A DOS drive over a host folder; nullptr and an error line when the folder
// cannot be used.
std::unique_ptr<DosDrive> make_host_folder_drive(const std::string& folder, bool read_only, std::string& error,
                                                 ReadAheadMode read_ahead = read_ahead_mode_from_environment());

}  // namespace rs
