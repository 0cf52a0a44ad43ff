#pragma once

#include <string>
#include <string_view>

namespace rs {

// The report file VIRUS.DAT as the program's text stream reaches it: opened
// at most once a run, as "w+t" opens (created, or emptied), written, closed.
// The host keeps it outside every DOS drive, as a file of its own; tests keep
// it in a string.
class ReportFile {
 public:
  virtual ~ReportFile() = default;
  // False when the file cannot be opened.
  [[nodiscard]] virtual bool open() = 0;
  // Bytes as they go into the file, line ends already CR LF; false when not
  // all of them went.
  [[nodiscard]] virtual bool write(std::string_view bytes) = 0;
  virtual void close() = 0;
};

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
