#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/video.h"

namespace rs {

// --screen-log: every time the program waits for a key, the 80 x 25 screen
// as UTF-8 text (25 lines of 80 characters, trailing blanks kept), then a
// line "--- wait N", N counting the waits from 1. A screen that a terminal
// would hold for a person to read, where a run without one goes on (the
// scan window with its results), is followed by a line "--- held" instead.
// The file is emptied when the run starts, so it holds this run's screens
// only; it is opened as open_output opens files.
class ScreenLog {
 public:
  // nullptr and one error line when the file cannot be written.
  static std::unique_ptr<ScreenLog> open(const std::string& path, std::string& error);
  ~ScreenLog();
  ScreenLog(const ScreenLog&) = delete;
  ScreenLog& operator=(const ScreenLog&) = delete;

  void record(const Video& video);
  void record_held(const Video& video);
  // The first write that failed, for the end of the run; empty when none did.
  const std::string& failure() const { return failure_; }
  // A write found that the program reading the log (a pipe) has gone.
  bool reader_gone() const { return reader_gone_; }

 private:
  ScreenLog(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  void write(const std::string& text);

  std::FILE* file_;
  std::string path_;
  int waits_ = 0;
  std::string failure_;
  bool reader_gone_ = false;
};

}  // namespace rs
