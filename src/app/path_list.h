#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace rs {

// The host paths of --files-from, read one at a time as the run comes to
// them, so that a list of any length takes the memory of one path: one path
// a line, or with --null paths each ended by a NUL byte (as find -print0
// writes them, for names that hold line feeds). Empty entries are passed
// over; nothing else of a path is changed.
class PathList {
 public:
  // source: a file, or "-" for standard input. Nothing, with an error line,
  // when it cannot be read.
  static std::unique_ptr<PathList> open(const std::string& source, bool null_separated, std::string& error);
  ~PathList();
  PathList(const PathList&) = delete;
  PathList& operator=(const PathList&) = delete;

  // The next path; false at the end of the list, and when it could not be
  // read further (failure says why).
  bool next(std::string& path);
  // One line about a read that failed, or an empty text.
  const std::string& failure() const { return failure_; }

 private:
  PathList(std::FILE* file, bool owned, char separator, std::string name);

  std::FILE* file_;
  bool owned_;
  char separator_;
  std::string name_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  std::string failure_;
};

}  // namespace rs
