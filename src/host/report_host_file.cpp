#include "host/report_host_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace rs {

namespace {
constexpr const char* DEFAULT_REPORT_FILE = "VIRUS.DAT";
}  // namespace

HostReportFile::HostReportFile(std::string path, bool append) : path_(std::move(path)), append_(append) {}

HostReportFile::~HostReportFile() { close(); }

void HostReportFile::fail(const std::string& what) {
  if (failure_.empty()) failure_ = "the report file " + path_ + " " + what + ": " + std::strerror(errno);
}

bool HostReportFile::in_protected_folder() const {
  std::error_code error;
  const auto folder = std::filesystem::weakly_canonical(std::filesystem::path(path_).parent_path(), error);
  if (error) return false;
  for (const auto& kept : protected_) {
    const auto inside = folder.lexically_relative(kept);
    if (!inside.empty() && *inside.begin() != "..") return true;
  }
  return false;
}

bool HostReportFile::open() {
  if (fd_ >= 0) return true;
  if (in_protected_folder()) {
    open_failure_ = "the report file " + path_ + " was not made: its folder is a write-protected drive";
    return false;
  }
  // Appending runs each write with O_APPEND, so that runs side by side that
  // add to one report keep each other's lines.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append_ ? O_APPEND : O_TRUNC);
  fd_ = ::open(path_.c_str(), flags, 0666);
  if (fd_ < 0) {
    open_failure_ = "the report file " + path_ + " could not be opened: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool HostReportFile::write(std::string_view bytes) {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail("could not be written");
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void HostReportFile::close() {
  if (fd_ < 0) return;
  if (::close(fd_) != 0) fail("could not be written");
  fd_ = -1;
}

std::string report_file_path(const std::optional<std::string>& option) {
  std::error_code error;
  if (option) return std::filesystem::absolute(*option, error).string();
  return (std::filesystem::current_path(error) / DEFAULT_REPORT_FILE).string();
}

}  // namespace rs
