#include "host/folder/folder_files.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <random>
#include <tuple>

#include "host/folder/dos_attrib.h"
#include "host/folder/folder_paths.h"

namespace rs {

namespace {

constexpr int TEMPORARY_NAME_TRIES = 16;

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

class HostFile : public DosFile {
 public:
  explicit HostFile(UniqueFd fd) : fd_(std::move(fd)) {}

  DosError read(std::span<uint8_t> into, size_t& count) override { return read_all(fd_.get(), into, count); }
  DosError write(std::span<const uint8_t> from, size_t& count) override {
    return write_all(fd_.get(), from, count);
  }
  DosError close() override {
    const int fd = fd_.release();
    return ::close(fd) == 0 || errno == EINTR ? DosError::none : DosError::write_fault;
  }
  void abandon() override { fd_.reset(); }

 private:
  UniqueFd fd_;
};

std::string temporary_name() {
  static std::mt19937 random{std::random_device{}()};
  std::array<char, 9> suffix{};
  std::snprintf(suffix.data(), suffix.size(), "%08x", static_cast<unsigned>(random()));
  return std::string(".retroscan-") + suffix.data() + ".tmp";
}

// The old file's DOS attributes, owner and permission bits, on the new one.
void take_over_identity(int folder, const std::string& name, const struct stat& original, int fd) {
  std::array<uint8_t, DOS_ATTRIB_BYTES> value{};
  const ssize_t length = lgetxattr(fd_path(folder, name).c_str(), DOS_ATTRIB_XATTR, value.data(), value.size());
  if (length > 0) fsetxattr(fd, DOS_ATTRIB_XATTR, value.data(), static_cast<size_t>(length), 0);
  // Only root can give the file back to another owner; otherwise it stays ours.
  std::ignore = fchown(fd, original.st_uid, original.st_gid);
  fchmod(fd, original.st_mode & 07777);
}

class HostReplacement : public DosFile {
 public:
  HostReplacement(UniqueFd folder, std::string name, std::string temporary, UniqueFd fd, ReplacedHook replaced)
      : folder_(std::move(folder)),
        name_(std::move(name)),
        temporary_(std::move(temporary)),
        fd_(std::move(fd)),
        replaced_(std::move(replaced)) {}
  ~HostReplacement() override {
    if (fd_) abandon();
  }

  DosError read(std::span<uint8_t> into, size_t& count) override { return read_all(fd_.get(), into, count); }
  DosError write(std::span<const uint8_t> from, size_t& count) override {
    return write_all(fd_.get(), from, count);
  }

  DosError close() override {
    if (fsync(fd_.get()) != 0) {
      abandon();
      return DosError::write_fault;
    }
    struct stat st {};
    fstat(fd_.get(), &st);
    fd_.reset();
    if (renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) != 0) {
      const int error = errno;
      unlinkat(folder_.get(), temporary_.c_str(), 0);
      return dos_error_from_errno(error, DosError::write_fault);
    }
    sync_folder();
    if (replaced_) replaced_(st);
    return DosError::none;
  }

  void abandon() override {
    fd_.reset();
    unlinkat(folder_.get(), temporary_.c_str(), 0);
  }

 private:
  // The rename itself reaches the disk only with the folder.
  void sync_folder() const {
    UniqueFd folder(openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) fsync(folder.get());
  }

  UniqueFd folder_;
  std::string name_;
  std::string temporary_;
  UniqueFd fd_;
  ReplacedHook replaced_;
};

}  // namespace

std::unique_ptr<DosFile> make_host_file(UniqueFd fd) { return std::make_unique<HostFile>(std::move(fd)); }

DosError make_host_replacement(int folder, const std::string& name, const struct stat* original,
                               ReplacedHook replaced, std::unique_ptr<DosFile>& file) {
  UniqueFd folder_fd(fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!folder_fd) return dos_error_from_errno(errno, DosError::too_many_open_files);
  for (int attempt = 0; attempt < TEMPORARY_NAME_TRIES; ++attempt) {
    std::string temporary = temporary_name();
    UniqueFd fd(openat(folder, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd && errno == EEXIST) continue;
    if (!fd) return dos_error_from_errno(errno, DosError::access_denied);
    if (original) take_over_identity(folder, name, *original, fd.get());
    file = std::make_unique<HostReplacement>(std::move(folder_fd), name, std::move(temporary), std::move(fd),
                                             std::move(replaced));
    return DosError::none;
  }
  return DosError::access_denied;
}

}  // namespace rs
