#pragma once

#include "host/unique_fd.h"

namespace rs {

// A temporary file without a name, in $TMPDIR (else /tmp), gone when its
// descriptor closes. Where the file system has no such files, a named one
// is made and its name removed at once. Not open (false) when neither can be
// made.
UniqueFd unnamed_file();

}  // namespace rs
