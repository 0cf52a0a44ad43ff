#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/dos_types.h"

namespace rs {

// Who may read the copy the program keeps of a host file, or of something a
// host file holds (a file inside an image, a sector of it): no one the
// original does not let read it. Set-ID and sticky bits are not carried to a
// copy. A file with an access ACL may let more users read it than its bits
// say, and its copy is its owner's alone.
HostFileAccess copy_access(const struct stat& st, bool has_access_acl);
// The same of the host file at `path` (its links followed); its owner's
// alone, by the user running the program, when it cannot be looked at.
HostFileAccess copy_access_of(const std::string& path);
// Gives a copy just made that access: the owner, which only root can give,
// then the permission bits. False when the bits could not be set.
[[nodiscard]] bool give_access(int fd, const HostFileAccess& access);
// True when the open file carries an access ACL.
bool has_access_acl(int fd);

}  // namespace rs
