#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rs {

// A text as one field of a batch line: its bytes as they are, except for
// those that could break the line or fool a terminal, each written as an
// escape that printf's %b (and echo -e) turns back into the bytes: "\\" for
// a backslash, "\t", "\n" and "\r", and "\xHH" for any other control
// character (C0, DEL, and the two bytes of a C1 one) and for every byte that
// is no part of UTF-8.
std::string line_field(std::string_view text);

// The lines a batch run writes on standard output for scripts: one for each
// find and for each thing not examined, as they happen, and one summary line
// at the end (README, "Results for scripts"). Fields are separated by tabs,
// each written with line_field; each line goes out whole in one write.
class BatchLines {
 public:
  explicit BatchLines(int fd);

  void write(const std::vector<std::string>& fields);
  // One line about the first write that failed, or an empty text.
  const std::string& failure() const { return failure_; }
  // A write found that the program reading the lines (a pipe) has gone.
  bool reader_gone() const { return reader_gone_; }

 private:
  int fd_;
  std::string failure_;
  bool reader_gone_ = false;
};

}  // namespace rs
