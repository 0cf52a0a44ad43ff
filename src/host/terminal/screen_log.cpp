#include "host/terminal/screen_log.h"

#include <cerrno>
#include <cstring>

#include "host/output_file.h"

namespace rs {

std::unique_ptr<ScreenLog> ScreenLog::open(const std::string& path, std::string& error) {
  std::string why;
  UniqueFd fd = open_output(path, {true, false, nullptr}, why);
  std::FILE* file = fd ? fdopen(fd.get(), "wb") : nullptr;
  if (file == nullptr) {
    error = "--screen-log: cannot write " + path + ": " + (fd ? std::strerror(errno) : why);
    return nullptr;
  }
  fd.release();
  return std::unique_ptr<ScreenLog>(new ScreenLog(file, path));
}

ScreenLog::~ScreenLog() { std::fclose(file_); }

void ScreenLog::record(const Video& video) {
  write(video.screen_text() + "--- wait " + std::to_string(++waits_) + "\n");
}

void ScreenLog::record_held(const Video& video) { write(video.screen_text() + "--- held\n"); }

void ScreenLog::write(const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
                       std::fflush(file_) == 0;
  if (!written && failure_.empty()) {
    reader_gone_ = errno == EPIPE;
    failure_ = "--screen-log: writing " + path_ + " failed: " + std::strerror(errno);
  }
}

}  // namespace rs
