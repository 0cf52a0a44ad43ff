#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/read_ahead.h"
#include "host/unique_fd.h"
#include "platform/dos_types.h"

namespace rs {

// A host file opened for reading, or created for writing; `size` is its size
// when it was opened. Reads that what was read ahead of it holds are answered
// from there.
std::unique_ptr<DosFile> make_host_file(UniqueFd fd, uint64_t size, std::vector<ReadAheadBytes> ahead = {});

// What a replacement saw when it took the old file's place: the new file's
// status, and the folder's just before and just after the new name went in.
struct Replaced {
  struct stat file {};
  struct stat folder_before {};
  struct stat folder_after {};
};
using ReplacedHook = std::function<void(const Replaced&)>;

// A rewrite of `name` in `folder`. The new content goes to a file without a
// name that gets one only for the rename over the old file, while catchable
// signals wait, so that no signal leaves it behind. When the file exists,
// `loaded` is the file as it was read: the rewrite holds the old file's lock
// (sharing_violation while another program holds it), and replaces it only
// while the name still leads to that file, unchanged as same_file tells it
// (changed_since_read otherwise). The new file carries the old one's
// extended attributes (its ACL and DOS attributes among them), owner and
// permission bits; when one of them cannot be carried over, the old file
// stays. Fails with the DOS error of the host call that failed.
DosError make_host_replacement(int folder, const std::string& name, const struct stat* loaded,
                               ReplacedHook replaced, std::unique_ptr<DosFile>& file);

// The bytes and times of `name` in `folder`, for the copy kept before a
// rewrite. With `loaded` (the file as it was read) the file must still be
// that one, as a rewrite checks it (changed_since_read otherwise).
DosError read_host_original(int folder, const std::string& name, const struct stat* loaded,
                            FileOriginal& original);

// The same file with the same content as far as its status tells: the same
// inode, size, and times of the last change to its content and its status.
bool same_file(const struct stat& a, const struct stat& b);

// The mark a replacement's named temporary file carries while it has that
// name: the name itself, in this extended attribute.
inline constexpr char OWN_TEMPORARY_XATTR[] = "user.retroscan.temporary";

// True for the name of a temporary file the replacements make; `pid` is then
// the process that made it.
bool is_own_temporary_name(std::string_view name, pid_t& pid);
// True for a file of `folder` that a replacement provably made: it has such a
// name, is a regular file of the user running the program, and carries the
// mark that names it. Any other file is a file of the folder, whatever its name.
bool is_own_temporary(int folder, const std::string& name, pid_t& pid);
// The process is gone (and is not this one).
bool run_has_ended(pid_t pid);

}  // namespace rs
