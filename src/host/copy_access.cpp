#include "host/copy_access.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <tuple>

namespace rs {

namespace {

constexpr mode_t PERMISSION_BITS = 0777;
constexpr mode_t OWNER_BITS = 0700;
constexpr const char* ACCESS_ACL = "system.posix_acl_access";

HostFileAccess owner_only() { return {0600, static_cast<uint32_t>(geteuid()), static_cast<uint32_t>(getegid())}; }

}  // namespace

HostFileAccess copy_access(const struct stat& st, bool acl) {
  const mode_t bits = st.st_mode & (acl ? OWNER_BITS : PERMISSION_BITS);
  return {static_cast<uint32_t>(bits), static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_gid)};
}

HostFileAccess copy_access_of(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return owner_only();
  return copy_access(st, getxattr(path.c_str(), ACCESS_ACL, nullptr, 0) > 0);
}

bool has_access_acl(int fd) { return fgetxattr(fd, ACCESS_ACL, nullptr, 0) > 0; }

bool give_access(int fd, const HostFileAccess& access) {
  if (geteuid() == 0) std::ignore = fchown(fd, access.user, access.group);
  return fchmod(fd, static_cast<mode_t>(access.mode & PERMISSION_BITS)) == 0;
}

}  // namespace rs
