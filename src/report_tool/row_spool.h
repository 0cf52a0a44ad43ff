#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rs::report_tool {

// Rows kept on disk rather than in memory: an unnamed temporary file (in
// TMPDIR, else /tmp) that rows are added to and then read back in the order
// they were added, as often as needed. A row is a run of fields, each a
// number or a text, written compactly; whoever writes a row reads it back
// field by field in the same order.
class RowSpool {
 public:
  class Writer;
  class Reader;

  RowSpool();
  ~RowSpool();
  RowSpool(const RowSpool&) = delete;
  RowSpool& operator=(const RowSpool&) = delete;
  RowSpool(RowSpool&& other) noexcept;
  RowSpool& operator=(RowSpool&& other) noexcept;

  // Whether the file could be made and every row written so far went into
  // it; why not, as one line.
  bool good() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

  // Adds the row a writer holds; rows may be read back at any time.
  void add(const Writer& row);
  uint64_t rows() const { return rows_; }
  // No rows, the file emptied.
  void clear();
  // Appends every row of another spool.
  void add_all(const RowSpool& other);
  // The bytes of every row so far.
  uint64_t size() const { return in_file_ + buffer_.size(); }
  // `length` bytes from `offset` of the rows' bytes; false where the file
  // cannot be read or they are not there.
  bool read_at(uint64_t offset, char* into, size_t length) const;

 private:
  // The buffer's bytes into the file, which is made the first time.
  void write_out();
  void fail(const std::string& what);

  int fd_ = -1;
  std::string buffer_;   // the bytes after those in the file
  uint64_t in_file_ = 0;
  uint64_t rows_ = 0;
  std::string problem_;
};

// The fields of one row, as they are written.
class RowSpool::Writer {
 public:
  Writer& number(uint64_t value);
  Writer& text(std::string_view value);
  void clear() { bytes_.clear(); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The rows of a spool from its first, one at a time; each row's fields in
// the order they were written. A field read past the end of a row, or from
// bytes that are no row, reads as 0 or empty and makes the reader fail.
class RowSpool::Reader {
 public:
  explicit Reader(const RowSpool& spool) : spool_(spool) {}

  // The next row, false after the last one.
  bool next();
  uint64_t number();
  std::string text();
  void text(std::string& into);
  bool failed() const { return failed_; }

 private:
  bool fill(size_t wanted);
  bool byte(uint8_t& out);

  const RowSpool& spool_;
  uint64_t offset_ = 0;      // where the buffer's bytes begin in the file
  std::string buffer_;
  size_t at_ = 0;            // the next byte of the buffer
  size_t row_end_ = 0;       // where the current row ends in the buffer
  bool failed_ = false;
};

}  // namespace rs::report_tool
