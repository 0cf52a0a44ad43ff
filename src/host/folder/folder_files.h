#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "host/unique_fd.h"
#include "platform/dos_types.h"

namespace rs {

// A host file opened for reading, or created for writing.
std::unique_ptr<DosFile> make_host_file(UniqueFd fd);

// Called once a replacement has taken the old file's place, with the new
// file's status.
using ReplacedHook = std::function<void(const struct stat& replacement)>;

// A rewrite of `name` in `folder`: the new content goes to a temporary file
// beside it, which takes the old file's place only at close. The temporary
// file carries the old file's permission bits, owner and DOS attributes
// (`original`, when the file exists). Fails with the DOS error of the host
// call that failed.
DosError make_host_replacement(int folder, const std::string& name, const struct stat* original,
                               ReplacedHook replaced, std::unique_ptr<DosFile>& file);

}  // namespace rs
