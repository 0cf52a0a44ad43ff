#include "host/report_file.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/whole_transfer.h"

namespace rs {

namespace {
constexpr const char* DEFAULT_REPORT_FILE = "VIRUS.DAT";
constexpr const char* STANDARD_OUTPUT = "-";
}  // namespace

HostReportFile::HostReportFile(std::string path, bool append, bool named,
                               std::shared_ptr<const ProtectedPlaces> protect, bool hold)
    : path_(std::move(path)),
      append_(append),
      named_(named),
      protect_(std::move(protect)),
      hold_(hold && path_ == STANDARD_OUTPUT) {}

HostReportFile::~HostReportFile() { close(); }

void HostReportFile::fail(const std::string& what) {
  if (errno == EPIPE) reader_gone_ = true;
  const std::string name = path_ == STANDARD_OUTPUT ? "on standard output" : path_;
  if (failure_.empty()) failure_ = "the report file " + name + " " + what + ": " + std::strerror(errno);
}

bool HostReportFile::open() {
  if (fd_ >= 0) return true;
  if (path_ == STANDARD_OUTPUT) {
    fd_ = dup(STDOUT_FILENO);
    if (fd_ < 0) open_failure_ = std::string("the report could not be written to standard output: ") + std::strerror(errno);
    return fd_ >= 0;
  }
  if (protect_ && protect_->holds_folder_of(path_)) {
    open_failure_ = "the report file " + path_ + " was not made: its folder is a write-protected drive";
    return false;
  }
  // Every write goes to the end of the file, also when this run emptied it.
  std::string why;
  UniqueFd fd = open_output(path_, {named_, true, protect_.get()}, why);
  struct stat st {};
  regular_ = fd && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  if (fd && regular_ && !append_ && ftruncate(fd.get(), 0) != 0) {
    why = std::strerror(errno);
    fd.reset();
  }
  if (!fd) {
    open_failure_ = "the report file " + path_ + " could not be opened: " + why;
    return false;
  }
  fd_ = fd.release();
  return true;
}

bool HostReportFile::write(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (hold_) {
    held_ += bytes;
    return true;
  }
  const bool lock = append_ && regular_;
  while (lock && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
  const bool written = write_all(fd_, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  const int error = errno;
  if (lock) flock(fd_, LOCK_UN);
  errno = error;
  if (!written) fail("could not be written");
  return written;
}

// Standard output held for after the screen is closed by release.
void HostReportFile::close() {
  if (fd_ < 0 || hold_) return;
  if (::close(fd_) != 0) fail("could not be written");
  fd_ = -1;
}

void HostReportFile::release() {
  hold_ = false;
  const std::string held = std::move(held_);
  held_.clear();
  if (!held.empty()) static_cast<void>(write(held));
  close();
}

std::string report_file_path(const std::optional<std::string>& option) {
  std::error_code error;
  if (option && *option == STANDARD_OUTPUT) return *option;
  if (option) return std::filesystem::absolute(*option, error).string();
  return (std::filesystem::current_path(error) / DEFAULT_REPORT_FILE).string();
}

}  // namespace rs
