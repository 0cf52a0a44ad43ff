#include "host/folder/folder_drive.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "host/folder/dos_attrib.h"
#include "host/folder/folder_files.h"
#include "host/folder/name_lookups.h"

namespace rs {

namespace {

constexpr uint8_t HIDDEN_SYSTEM = ATTR_HIDDEN | ATTR_SYSTEM;
constexpr uint8_t KEPT_IN_XATTR = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

}  // namespace

// Read-only means that the user running the scan has no write permission:
// the owner's bit for the owner (and for root, who would ignore it), else the
// group's or everyone's.
bool HostFolderDrive::user_may_write(const struct stat& st) const {
  mode_t bit = S_IWOTH;
  if (user_ == 0 || st.st_uid == user_) {
    bit = S_IWUSR;
  } else if (std::find(groups_.begin(), groups_.end(), st.st_gid) != groups_.end()) {
    bit = S_IWGRP;
  }
  return (st.st_mode & bit) != 0;
}

uint8_t HostFolderDrive::hidden_system(int folder, const HostTarget& target) const {
  return hidden_system_named(folder, target.name, target.st);
}

// `name` in `folder`, or the folder itself when it is empty; `known` the
// look-up of its attribute made already, if one was. A file is reached by its
// name, which is no link. A file system that answers that it keeps no user
// attributes is not asked again.
uint8_t HostFolderDrive::hidden_system_named(int folder, const std::string& name, const struct stat& st,
                                             const NameStatus* known) const {
  if (const auto kept = attribute_table_->find(host_key(st)); kept != attribute_table_->end()) {
    return kept->second;
  }
  auto& without = without_user_attributes_;
  if (std::find(without.begin(), without.end(), st.st_dev) != without.end()) return 0;
  std::array<uint8_t, DOS_ATTRIB_BYTES> asked{};
  std::span<const uint8_t> value = asked;
  ssize_t length = 0;
  int error = 0;
  if (known && known->attribute_asked) {
    value = known->attribute;
    length = known->attribute_length;
    error = known->attribute_error;
  } else {
    length = read_dos_attrib(folder, name, asked);
    error = errno;
  }
  if (length < 0 && (error == ENOTSUP || error == EOPNOTSUPP)) without.push_back(st.st_dev);
  if (length <= 0) return 0;
  const auto parsed = dos_attrib_parse(value.first(static_cast<size_t>(length)));
  return parsed ? static_cast<uint8_t>(parsed->attributes & HIDDEN_SYSTEM) : 0;
}

DosError HostFolderDrive::change_mode(int folder, const std::string& name, const struct stat& st,
                                      bool read_only) {
  const mode_t mode = read_only ? st.st_mode & ~S_IWUSR : st.st_mode | S_IWUSR;
  if (mode == st.st_mode) return DosError::none;
  if (fchmodat(folder, name.c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW) == 0) return DosError::none;
  return dos_error_from_errno(errno, DosError::access_denied);
}

// Samba's extended attribute where the file system takes one; otherwise the
// bits are kept in the drive's table until the end of the run.
DosError HostFolderDrive::store_hidden_system(int folder, const HostTarget& target, uint8_t attributes) {
  const HostKey key = host_key(target.st);
  if (const auto kept = attribute_table_->find(key); kept != attribute_table_->end()) {
    kept->second = attributes & HIDDEN_SYSTEM;
    return DosError::none;
  }
  const std::string path = fd_path(folder, target.name);
  std::array<uint8_t, DOS_ATTRIB_BYTES> old{};
  const ssize_t length = lgetxattr(path.c_str(), DOS_ATTRIB_XATTR, old.data(), old.size());
  if (length <= 0 && !(attributes & HIDDEN_SYSTEM)) return DosError::none;
  const auto current =
      length > 0 ? dos_attrib_parse(std::span(old).first(static_cast<size_t>(length))) : std::nullopt;
  const auto value = dos_attrib_encode(
      {static_cast<uint32_t>(attributes & KEPT_IN_XATTR), current ? current->create_time : std::nullopt});
  if (lsetxattr(path.c_str(), DOS_ATTRIB_XATTR, value.data(), value.size(), 0) == 0) return DosError::none;
  if (errno != ENOTSUP) return dos_error_from_errno(errno, DosError::access_denied);
  (*attribute_table_)[key] = attributes & HIDDEN_SYSTEM;
  return DosError::none;
}

// Read-only is the write permission of the file's owner: it is taken away
// last and given first, so that the other changes can still be made.
DosError HostFolderDrive::set_attributes(const DosPath& path, uint8_t attributes) {
  if (read_only_) return DosError::write_protected;
  forget_kept_folder();
  Located found(root_);
  if (auto error = locate(path, found); error != DosError::none) return error;
  if (found.target.name.empty()) return DosError::access_denied;
  // A change made here moves the time of the file's last status change; the
  // file last read, unchanged until now, stays the file last read.
  const auto loaded = last_read_here(found.stack, found.target.name);
  const bool still_loaded = loaded && same_file(*loaded, found.target.st);
  const DosError error = change_attributes(found.stack.top(), found.target, attributes);
  if (still_loaded) follow_own_change(found.stack.top(), found.target.name);
  return error;
}

DosError HostFolderDrive::change_attributes(int folder, const HostTarget& target, uint8_t attributes) {
  const bool read_only = attributes & ATTR_READ_ONLY;
  if (!read_only) {
    if (auto error = change_mode(folder, target.name, target.st, false); error != DosError::none) return error;
  }
  if (auto error = store_hidden_system(folder, target, attributes); error != DosError::none) return error;
  return read_only ? change_mode(folder, target.name, target.st, true) : DosError::none;
}

void HostFolderDrive::follow_own_change(int folder, const std::string& name) {
  struct stat now {};
  if (fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && host_key(now) == host_key(last_read_->st)) {
    last_read_->st = now;
  }
}

}  // namespace rs
