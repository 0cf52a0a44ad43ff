#include "host/folder/folder_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "host/folder/kernel_file_system.h"

namespace rs {

namespace {

constexpr int MAX_LINKS = 40;  // as the kernel allows in one path

bool read_link(int folder, const std::string& name, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      target = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// An absolute link target as a path from the root, or false when it lies
// outside the folder.
bool inside_root(const std::string& target, const std::string& root_real, std::string& rest) {
  if (root_real == "/") {
    rest = target;
    return true;
  }
  if (!target.starts_with(root_real)) return false;
  if (target.size() > root_real.size() && target[root_real.size()] != '/') return false;
  rest = target.substr(root_real.size());
  return true;
}

void put_in_front(std::deque<std::string>& pending, std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

// A folder on another device than the folder it is entered from is a mount
// point: the file systems the kernel fills with its own state are not entered.
bool kernel_mount(int parent, const struct stat& st, int folder) {
  struct stat above {};
  if (fstat(parent, &above) == 0 && above.st_dev == st.st_dev) return false;
  return !kernel_file_system(folder).empty();
}

}  // namespace

FollowResult follow_beneath(FdStack& stack, std::string_view name, const std::string& root_real,
                            HostTarget& target) {
  std::deque<std::string> pending{std::string(name)};
  int links = 0;
  bool at_file = false;
  while (!pending.empty()) {
    const std::string part = std::move(pending.front());
    pending.pop_front();
    if (at_file) return FollowResult::missing;  // a name after a file's
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!stack.pop()) return FollowResult::refused;
      continue;
    }
    struct stat st {};
    if (fstatat(stack.top(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FollowResult::missing;
    if (S_ISLNK(st.st_mode)) {
      std::string link;
      if (++links > MAX_LINKS) return FollowResult::refused;
      if (!read_link(stack.top(), part, link)) return FollowResult::missing;
      if (link.starts_with('/')) {
        std::string rest;
        if (!inside_root(link, root_real, rest)) return FollowResult::refused;
        stack.to_root();
        link = std::move(rest);
      }
      put_in_front(pending, link);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      UniqueFd folder(openat(stack.top(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!folder) return errno == ENOENT ? FollowResult::missing : FollowResult::refused;
      if (kernel_mount(stack.top(), st, folder.get())) return FollowResult::refused;
      stack.push(std::move(folder));
      continue;
    }
    if (!S_ISREG(st.st_mode)) return FollowResult::refused;
    target.name = part;
    target.st = st;
    at_file = true;
  }
  if (at_file) return FollowResult::found;
  target.name.clear();
  return fstat(stack.top(), &target.st) == 0 ? FollowResult::found : FollowResult::missing;
}

DosError dos_error_from_errno(int error, DosError otherwise) {
  switch (error) {
    case ENOENT:
      return DosError::file_not_found;
    case ENOTDIR:
      return DosError::path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
      return DosError::access_denied;
    case EROFS:
      return DosError::write_protected;
    case EMFILE:
    case ENFILE:
      return DosError::too_many_open_files;
    case ENOMEM:
      return DosError::insufficient_memory;
    case ENOSPC:
    case EDQUOT:
      return DosError::disk_full;
    default:
      return otherwise;
  }
}

std::string fd_path(int folder, std::string_view name) {
  std::string path = "/proc/self/fd/" + std::to_string(folder);
  if (!name.empty()) {
    path += '/';
    path += name;
  }
  return path;
}

}  // namespace rs
