#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace rs {

// Where a batch run stands.
struct ProgressCounts {
  uint64_t files = 0;  // files the walk came to
  uint64_t bytes = 0;  // bytes of them examined
  uint64_t finds = 0;  // viruses found: in files, boot sectors, memory, by other engines
  std::string item;    // the host image or top-level folder being walked
};

// The counts as one line of text, "1,234 files, 5.6 MB, 2 found, 410
// files/s, 1.9 MB/s: /disks/a.img", the rates once a second has gone by.
// With a width, the line takes fewer columns: the item is cut from its start
// ("..." in front) and, when even the counts do not fit, the line from its
// end. Bytes of the item that could fool a terminal are written as escapes,
// as in the batch lines.
std::string progress_text(const ProgressCounts& counts, std::chrono::duration<double> elapsed, size_t width);

// The progress of a batch run on standard error (or another descriptor):
// on a terminal one line kept up to date in place, drawn at most ten times a
// second, each time a carriage return, the text and an erase to the end of
// the line, never wider than the terminal; into a pipe or a file a plain
// line every five seconds. Other lines for the same terminal go out through
// say(), or between hold() and release(), so that they never run into the
// progress line.
class ProgressLine {
 public:
  enum class Form { live, lines };
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::milliseconds LIVE_PERIOD{100};
  static constexpr std::chrono::seconds LINES_PERIOD{5};

  ProgressLine(int fd, Form form, Clock clock = std::chrono::steady_clock::now);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Whether the counts are due to be shown: a live line at once the first
  // time, then after each LIVE_PERIOD; lines after each LINES_PERIOD.
  bool due() const;
  void show(const ProgressCounts& counts);
  // A line of the run's own ("retroscan: ...", with its line end): the live
  // line is erased, the line written, the live line drawn again.
  void say(std::string_view line);
  // Output is about to reach the same terminal another way (standard
  // output): the live line is erased and not drawn until release(), which
  // draws it again, once that output has ended its line.
  void hold();
  void release();
  // Whether the line is kept up to date in place on a terminal.
  bool live() const { return form_ == Form::live; }
  // The live line is erased for good.
  void finish();

 private:
  void erase();
  void draw();
  void put(std::string_view bytes);
  size_t columns() const;

  int fd_;
  Form form_;
  Clock clock_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point shown_at_;
  bool ever_shown_ = false;
  bool drawn_ = false;  // the live line stands on the terminal now
  bool held_ = false;
  bool finished_ = false;
  std::string text_;    // the live line as last drawn
};

}  // namespace rs
