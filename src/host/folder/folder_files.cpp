#include "host/folder/folder_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

#include "host/copy_access.h"
#include "host/folder/folder_paths.h"

namespace rs {

namespace {

constexpr int TEMPORARY_NAME_TRIES = 16;
constexpr std::string_view TEMPORARY_PREFIX = ".retroscan-";
constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";
constexpr size_t TEMPORARY_RANDOM_DIGITS = 8;

DosError read_all(int fd, std::span<uint8_t> into, size_t& count) {
  count = 0;
  while (count < into.size()) {
    const ssize_t got = ::read(fd, into.data() + count, into.size() - count);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return dos_error_from_errno(errno, DosError::read_fault);
    if (got == 0) break;
    count += static_cast<size_t>(got);
  }
  return DosError::none;
}

// A full disk stores fewer bytes without an error, as DOS reports it.
DosError write_all(int fd, std::span<const uint8_t> from, size_t& count) {
  count = 0;
  while (count < from.size()) {
    const ssize_t put = ::write(fd, from.data() + count, from.size() - count);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;
    if (put < 0) return dos_error_from_errno(errno, DosError::write_fault);
    count += static_cast<size_t>(put);
  }
  return DosError::none;
}

// Reads and writes at the file's own position, kept here, so that moving it
// costs no call to the host. A read that reaches `end`, where the file ended
// when it was opened, is not followed by another that would only find the
// end: a regular file gives all it holds in one read (a file that has grown
// since gives its new bytes in that same read).
DosError read_all_at(int fd, uint64_t position, uint64_t end, std::span<uint8_t> into, size_t& count) {
  count = 0;
  while (count < into.size()) {
    const ssize_t got = ::pread(fd, into.data() + count, into.size() - count, static_cast<off_t>(position + count));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return dos_error_from_errno(errno, DosError::read_fault);
    if (got == 0) break;
    count += static_cast<size_t>(got);
    if (position + count >= end) break;
  }
  return DosError::none;
}

DosError write_all_at(int fd, uint64_t position, std::span<const uint8_t> from, size_t& count) {
  count = 0;
  while (count < from.size()) {
    const ssize_t put = ::pwrite(fd, from.data() + count, from.size() - count, static_cast<off_t>(position + count));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;
    if (put < 0) return dos_error_from_errno(errno, DosError::write_fault);
    count += static_cast<size_t>(put);
  }
  return DosError::none;
}

// As DOS keeps it, the size is the one the file had by its directory entry
// when it was opened, grown by what this handle writes past it.
class HostFile : public DosFile {
 public:
  HostFile(UniqueFd fd, uint64_t size, std::vector<ReadAheadBytes> ahead)
      : fd_(std::move(fd)), size_(size), ahead_(std::move(ahead)) {}

  DosError read(std::span<uint8_t> into, size_t& count) override {
    if (read_from_ahead(ahead_, position_, into, count)) {
      position_ += count;
      return DosError::none;
    }
    const DosError error = read_all_at(fd_.get(), position_, size_, into, count);
    position_ += count;
    return error;
  }
  DosError write(std::span<const uint8_t> from, size_t& count) override {
    ahead_.clear();
    const DosError error = write_all_at(fd_.get(), position_, from, count);
    position_ += count;
    size_ = std::max(size_, position_);
    return error;
  }
  DosError seek(SeekOrigin origin, int64_t offset, uint64_t& position) override {
    if (!seek_target(origin, offset, position_, size_, position)) return DosError::invalid_function;
    position_ = position;
    return DosError::none;
  }
  DosError close() override {
    const int fd = fd_.release();
    return ::close(fd) == 0 || errno == EINTR ? DosError::none : DosError::write_fault;
  }
  void abandon() override { fd_.reset(); }

 private:
  UniqueFd fd_;
  uint64_t size_;
  std::vector<ReadAheadBytes> ahead_;
  uint64_t position_ = 0;
};

// The process's id in the name lets a later run tell a leftover of a run
// that was killed from the file of a run still going.
std::string temporary_name() {
  static std::mt19937 random{std::random_device{}()};
  std::array<char, 32> suffix{};
  std::snprintf(suffix.data(), suffix.size(), "%ld-%08x", static_cast<long>(getpid()),
                static_cast<unsigned>(random()));
  return std::string(TEMPORARY_PREFIX) + suffix.data() + std::string(TEMPORARY_SUFFIX);
}

// Catchable signals wait while this stands; the faults an instruction raises
// are left alone.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) sigdelset(&all, fault);
    sigprocmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

// A modification time can be put back by anyone who writes the file; the
// time of the last status change cannot, so it tells a change of the same
// size that hides its date.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim) &&
         same_time(a.st_ctim, b.st_ctim);
}

namespace {

// An extended attribute's names or value, however long it has become
// between the call that measures and the one that reads.
template <typename Call>
bool read_sized(std::vector<char>& buffer, Call call) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t wanted = call(nullptr, 0);
    if (wanted < 0) return false;
    buffer.resize(static_cast<size_t>(wanted));
    if (wanted == 0) return true;
    const ssize_t got = call(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// Every extended attribute of the old file on the new one. One that cannot
// be set counts as carried over only when the new file has it already with
// the same value (a security label the system gives every new file).
bool copy_extended_attributes(int from, int to) {
  std::vector<char> names;
  if (!read_sized(names, [&](char* at, size_t n) { return flistxattr(from, at, n); })) {
    return errno == ENOTSUP;
  }
  std::vector<char> value;
  std::vector<char> present;
  for (size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    at += std::char_traits<char>::length(name) + 1;
    if (std::string_view(name) == OWN_TEMPORARY_XATTR) continue;
    if (!read_sized(value, [&](char* into, size_t n) { return fgetxattr(from, name, into, n); })) {
      if (errno == ENODATA) continue;  // removed since it was listed
      return false;
    }
    if (fsetxattr(to, name, value.data(), value.size(), 0) == 0) continue;
    if (!read_sized(present, [&](char* into, size_t n) { return fgetxattr(to, name, into, n); }) ||
        present != value) {
      return false;
    }
  }
  return true;
}

// The old file's extended attributes, owner and permission bits on the new
// one. Attributes go first: a file that is already read-only would refuse
// them to its owner.
bool take_over_identity(const struct stat& original, int original_fd, int fd) {
  if (!copy_extended_attributes(original_fd, fd)) return false;
  // Only root can give the file back to another owner; otherwise it stays ours.
  std::ignore = fchown(fd, original.st_uid, original.st_gid);
  return fchmod(fd, original.st_mode & 07777) == 0;
}

class HostReplacement : public DosFile {
 public:
  HostReplacement(UniqueFd folder, std::string name, UniqueFd original, std::optional<struct stat> loaded,
                  ReplacedHook replaced)
      : folder_(std::move(folder)),
        name_(std::move(name)),
        original_(std::move(original)),
        loaded_(loaded),
        replaced_(std::move(replaced)) {}
  ~HostReplacement() override {
    if (fd_) abandon();
  }

  // The new content's file: one without a name where the file system has
  // them, else a named one while signals wait until it is renamed or removed.
  DosError create(mode_t mode) {
    fd_.reset(openat(folder_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (fd_) return DosError::none;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return dos_error_from_errno(errno, DosError::access_denied);
    }
    held_.emplace();
    for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
      std::string temporary = temporary_name();
      fd_.reset(openat(folder_.get(), temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (!fd_ && errno == EEXIST) continue;
      if (!fd_) break;
      // What a run killed now leaves behind is known by this mark; a file
      // system without user attributes keeps no mark, and such a file stays
      // a file of the folder like any other.
      std::ignore = fsetxattr(fd_.get(), OWN_TEMPORARY_XATTR, temporary.data(), temporary.size(), XATTR_CREATE);
      temporary_ = std::move(temporary);
      return DosError::none;
    }
    const int error = errno;
    held_.reset();
    return dos_error_from_errno(error, DosError::access_denied);
  }

  DosError read(std::span<uint8_t> into, size_t& count) override { return read_all(fd_.get(), into, count); }
  DosError write(std::span<const uint8_t> from, size_t& count) override {
    return write_all(fd_.get(), from, count);
  }

  // The old file's identity, as it stands now, goes on the new one last, so
  // that a write cannot take a set-user-ID bit away again; so do its times,
  // when it is to keep them.
  DosError close() override {
    // The mark goes before the old file's identity comes: a read-only file
    // would refuse its owner the change.
    if (!temporary_.empty()) std::ignore = fremovexattr(fd_.get(), OWN_TEMPORARY_XATTR);
    struct stat current {};
    if (loaded_ && (fstat(original_.get(), &current) != 0 ||
                    !take_over_identity(current, original_.get(), fd_.get()))) {
      abandon();
      return DosError::access_denied;
    }
    const timespec times[2] = {current.st_atim, current.st_mtim};
    if (loaded_ && keep_dates_ && futimens(fd_.get(), times) != 0) {
      abandon();
      return DosError::access_denied;
    }
    if (fsync(fd_.get()) != 0) {
      abandon();
      return DosError::write_fault;
    }
    Replaced done;
    fstat(fd_.get(), &done.file);
    if (loaded_ && !still_loaded()) {
      abandon();
      return DosError::changed_since_read;
    }
    fstat(folder_.get(), &done.folder_before);
    if (const DosError e = put_in_place(); e != DosError::none) {
      abandon();
      return e;
    }
    fd_.reset();
    sync_folder();
    fstat(folder_.get(), &done.folder_after);
    original_.reset();
    if (replaced_) replaced_(done);
    return DosError::none;
  }

  void abandon() override {
    fd_.reset();
    if (!temporary_.empty()) unlinkat(folder_.get(), temporary_.c_str(), 0);
    temporary_.clear();
    held_.reset();
    original_.reset();
  }

  bool leaves_other_names() const override { return loaded_ && loaded_->st_nlink > 1; }
  void keep_old_dates() override { keep_dates_ = true; }

 private:
  // The name still leads to the file that was read, and that file has the
  // size and modification time it had then.
  bool still_loaded() const {
    struct stat now {};
    struct stat at_name {};
    return fstat(original_.get(), &now) == 0 && same_file(now, *loaded_) &&
           fstatat(folder_.get(), name_.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) == 0 &&
           at_name.st_dev == now.st_dev && at_name.st_ino == now.st_ino;
  }

  // The new file gets a temporary name and is renamed over the old one; a
  // signal that comes meanwhile waits until no temporary name is left.
  DosError put_in_place() {
    std::optional<SignalsHeld> held;
    if (!held_) held.emplace();
    if (temporary_.empty()) {
      const std::string content = fd_path(fd_.get(), "");
      for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES && temporary_.empty(); ++attempt) {
        std::string temporary = temporary_name();
        if (linkat(AT_FDCWD, content.c_str(), folder_.get(), temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          temporary_ = std::move(temporary);
        } else if (errno != EEXIST) {
          return dos_error_from_errno(errno, DosError::write_fault);
        }
      }
      if (temporary_.empty()) return DosError::write_fault;
    }
    if (renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) != 0) {
      return dos_error_from_errno(errno, DosError::write_fault);
    }
    temporary_.clear();
    held_.reset();
    return DosError::none;
  }

  // The rename itself reaches the disk only with the folder.
  void sync_folder() const {
    UniqueFd folder(openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) fsync(folder.get());
  }

  UniqueFd folder_;
  std::string name_;
  UniqueFd original_;  // the old file, locked
  std::optional<struct stat> loaded_;
  ReplacedHook replaced_;
  UniqueFd fd_;
  std::string temporary_;  // the new file's name while it has one
  std::optional<SignalsHeld> held_;
  bool keep_dates_ = false;
};

// The old file, opened and locked, when it is still the one that was read.
DosError lock_original(int folder, const std::string& name, const struct stat& loaded, UniqueFd& original) {
  original.reset(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!original) {
    return errno == ENOENT || errno == ELOOP ? DosError::changed_since_read
                                             : dos_error_from_errno(errno, DosError::access_denied);
  }
  struct stat now {};
  if (fstat(original.get(), &now) != 0 || !same_file(now, loaded)) return DosError::changed_since_read;
  while (flock(original.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? DosError::sharing_violation : DosError::access_denied;
  }
  return DosError::none;
}

}  // namespace

std::unique_ptr<DosFile> make_host_file(UniqueFd fd, uint64_t size, std::vector<ReadAheadBytes> ahead) {
  return std::make_unique<HostFile>(std::move(fd), size, std::move(ahead));
}

DosError make_host_replacement(int folder, const std::string& name, const struct stat* loaded,
                               ReplacedHook replaced, std::unique_ptr<DosFile>& file) {
  UniqueFd folder_fd(fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!folder_fd) return dos_error_from_errno(errno, DosError::too_many_open_files);
  UniqueFd original;
  if (loaded) {
    if (const DosError e = lock_original(folder, name, *loaded, original); e != DosError::none) return e;
  }
  auto replacement = std::make_unique<HostReplacement>(
      std::move(folder_fd), name, std::move(original),
      loaded ? std::optional<struct stat>(*loaded) : std::nullopt, std::move(replaced));
  if (const DosError e = replacement->create(loaded ? 0600 : 0666); e != DosError::none) return e;
  file = std::move(replacement);
  return DosError::none;
}

DosError read_host_original(int folder, const std::string& name, const struct stat* loaded,
                            FileOriginal& original) {
  UniqueFd fd(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    return loaded && (errno == ENOENT || errno == ELOOP) ? DosError::changed_since_read
                                                         : dos_error_from_errno(errno, DosError::access_denied);
  }
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return DosError::access_denied;
  if (loaded && !same_file(st, *loaded)) return DosError::changed_since_read;
  original.bytes.resize(static_cast<size_t>(st.st_size));
  size_t count = 0;
  if (const DosError e = read_all(fd.get(), original.bytes, count); e != DosError::none) return e;
  if (count != original.bytes.size()) return DosError::changed_since_read;
  original.times = HostFileTimes{{st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec)},
                                 {st.st_atim.tv_sec, static_cast<uint32_t>(st.st_atim.tv_nsec)}};
  original.access = copy_access(st, has_access_acl(fd.get()));
  return DosError::none;
}

// Only a regular file is opened to read its mark: opening a device can act on it.
bool is_own_temporary(int folder, const std::string& name, pid_t& pid) {
  struct stat listed {};
  if (!is_own_temporary_name(name, pid) || fstatat(folder, name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(listed.st_mode)) {
    return false;
  }
  const UniqueFd fd(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return false;
  std::array<char, 64> mark{};
  const ssize_t length = fgetxattr(fd.get(), OWN_TEMPORARY_XATTR, mark.data(), mark.size());
  return length == static_cast<ssize_t>(name.size()) && std::equal(name.begin(), name.end(), mark.begin());
}

bool run_has_ended(pid_t pid) { return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH; }

bool is_own_temporary_name(std::string_view name, pid_t& pid) {
  if (!name.starts_with(TEMPORARY_PREFIX) || !name.ends_with(TEMPORARY_SUFFIX)) return false;
  name.remove_prefix(TEMPORARY_PREFIX.size());
  name.remove_suffix(TEMPORARY_SUFFIX.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != TEMPORARY_RANDOM_DIGITS) return false;
  long number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, number);
  if (error != std::errc{} || end != name.data() + dash || number <= 0) return false;
  for (const char c : name.substr(dash + 1)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  pid = static_cast<pid_t>(number);
  return true;
}

}  // namespace rs
