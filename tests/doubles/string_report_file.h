#pragma once

#include <string>
#include <string_view>

#include "platform/services/report_file.h"

namespace rs {

// A report file that keeps what it was sent, for tests. Opening it empties it,
// as "w+t" does; it can be made to refuse to open.
class StringReportFile : public ReportFile {
 public:
  bool open() override {
    if (refuse_) return false;
    text_.clear();
    open_ = true;
    ++times_opened_;
    return true;
  }
  bool write(std::string_view bytes) override {
    if (!open_) return false;
    text_ += bytes;
    return true;
  }
  void close() override { open_ = false; }

  void set_refused(bool on) { refuse_ = on; }
  bool is_open() const { return open_; }
  int times_opened() const { return times_opened_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool open_ = false;
  bool refuse_ = false;
  int times_opened_ = 0;
};

}  // namespace rs
