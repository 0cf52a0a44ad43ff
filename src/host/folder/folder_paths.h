#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/unique_fd.h"
#include "platform/dos_types.h"

namespace rs {

// The directories from a drive folder's root down to where a lookup stands,
// each held open (O_PATH) so that no step goes through a path string again.
class FdStack {
 public:
  explicit FdStack(std::shared_ptr<const UniqueFd> root) { fds_.push_back(std::move(root)); }

  int top() const { return fds_.back()->get(); }
  // The folder on top, to be held open beyond the stack.
  std::shared_ptr<const UniqueFd> top_held() const { return fds_.back(); }
  void push(UniqueFd fd) { fds_.push_back(std::make_shared<const UniqueFd>(std::move(fd))); }
  // False at the root: nothing leads above it.
  bool pop() {
    if (fds_.size() == 1) return false;
    fds_.pop_back();
    return true;
  }
  void to_root() { fds_.resize(1); }

 private:
  std::vector<std::shared_ptr<const UniqueFd>> fds_;
};

// What a host name leads to: a directory (name empty, the directory now on
// top of the stack) or a regular file (name in the folder on top).
struct HostTarget {
  std::string name;
  struct stat st {};
};

enum class FollowResult {
  found,
  missing,  // nothing there, or a file where a folder was needed
  refused,  // a link out of the folder, a link loop, a device or pipe, a kernel file system
};

// Looks up one name in the folder on top of the stack. Symbolic links are
// followed while every step stays under the root: ".." at the root, or an
// absolute target outside root_real (the folder's real path), refuses.
FollowResult follow_beneath(FdStack& stack, std::string_view name, const std::string& root_real,
                            HostTarget& target);

// DOS's answer for a failed host call.
DosError dos_error_from_errno(int error, DosError otherwise);

// "/proc/self/fd/N/name" (or the folder itself when name is empty): a path
// for the calls that have no form taking a folder descriptor.
std::string fd_path(int folder, std::string_view name);

}  // namespace rs
