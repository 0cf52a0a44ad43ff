#include "host/terminal/screen_log.h"

#include <cerrno>
#include <cstring>

namespace rs {

std::unique_ptr<ScreenLog> ScreenLog::open(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "--screen-log: cannot write " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<ScreenLog>(new ScreenLog(file, path));
}

ScreenLog::~ScreenLog() { std::fclose(file_); }

void ScreenLog::record(const Video& video) {
  const std::string text = video.screen_text() + "--- wait " + std::to_string(++waits_) + "\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
                       std::fflush(file_) == 0;
  if (!written && failure_.empty()) {
    failure_ = "--screen-log: writing " + path_ + " failed: " + std::strerror(errno);
  }
}

}  // namespace rs
