#include "report_tool/row_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace rs::report_tool {

namespace {

// Rows wait in memory until this many bytes of them are there.
constexpr size_t BUFFER_BYTES = size_t{256} << 10;
// A reader asks the file for this many bytes at a time.
constexpr size_t READ_BYTES = size_t{64} << 10;

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

// A file that no folder names, so that it goes when the program does,
// however it ends.
int unnamed_file(std::string& problem) {
  const std::string folder = temporary_folder();
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/retroscan-report-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) {
    unlink(name.c_str());
    return fd;
  }
  problem = "cannot make a temporary file in " + folder + ": " + std::strerror(errno);
  return -1;
}

void put_number(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

}  // namespace

RowSpool::RowSpool() = default;

RowSpool::~RowSpool() {
  if (fd_ >= 0) close(fd_);
}

RowSpool::RowSpool(RowSpool&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      in_file_(std::exchange(other.in_file_, 0)),
      rows_(std::exchange(other.rows_, 0)),
      problem_(std::move(other.problem_)) {}

RowSpool& RowSpool::operator=(RowSpool&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    in_file_ = std::exchange(other.in_file_, 0);
    rows_ = std::exchange(other.rows_, 0);
    problem_ = std::move(other.problem_);
  }
  return *this;
}

void RowSpool::fail(const std::string& what) {
  if (problem_.empty()) problem_ = what;
}

void RowSpool::write_out() {
  if (buffer_.empty() || !good()) return;
  if (fd_ < 0) {
    std::string problem;
    fd_ = unnamed_file(problem);
    if (fd_ < 0) return fail(problem);
  }
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = pwrite(fd_, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(in_file_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(std::string("cannot write a temporary file: ") + std::strerror(n < 0 ? errno : ENOSPC));
    done += static_cast<size_t>(n);
  }
  in_file_ += buffer_.size();
  buffer_.clear();
}

void RowSpool::add(const Writer& row) {
  put_number(buffer_, row.bytes().size());
  buffer_ += row.bytes();
  ++rows_;
  if (buffer_.size() >= BUFFER_BYTES) write_out();
}

void RowSpool::clear() {
  buffer_.clear();
  rows_ = 0;
  if (in_file_ > 0 && ftruncate(fd_, 0) != 0) fail(std::string("cannot empty a temporary file: ") + std::strerror(errno));
  in_file_ = 0;
}

void RowSpool::add_all(const RowSpool& other) {
  std::string piece;
  for (uint64_t at = 0; at < other.size(); at += piece.size()) {
    piece.resize(static_cast<size_t>(std::min<uint64_t>(READ_BYTES, other.size() - at)));
    if (!other.read_at(at, piece.data(), piece.size())) return fail("cannot read a temporary file back");
    buffer_ += piece;
    if (buffer_.size() >= BUFFER_BYTES) write_out();
  }
  rows_ += other.rows();
}

bool RowSpool::read_at(uint64_t offset, char* into, size_t length) const {
  if (offset + length > size()) return false;
  while (length > 0 && offset < in_file_) {
    const size_t part = static_cast<size_t>(std::min<uint64_t>(length, in_file_ - offset));
    const ssize_t n = pread(fd_, into, part, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  if (length > 0) std::memcpy(into, buffer_.data() + (offset - in_file_), length);
  return true;
}

RowSpool::Writer& RowSpool::Writer::number(uint64_t value) {
  put_number(bytes_, value);
  return *this;
}

RowSpool::Writer& RowSpool::Writer::text(std::string_view value) {
  put_number(bytes_, value.size());
  bytes_ += value;
  return *this;
}

// The buffer holds at least `wanted` bytes from `at_` on, as far as the
// rows go.
bool RowSpool::Reader::fill(size_t wanted) {
  if (buffer_.size() - at_ >= wanted) return true;
  buffer_.erase(0, at_);
  row_end_ -= std::min(row_end_, at_);
  offset_ += at_;
  at_ = 0;
  const uint64_t start = offset_ + buffer_.size();
  const uint64_t left = spool_.size() - std::min(spool_.size(), start);
  const size_t more = static_cast<size_t>(std::min<uint64_t>(left, std::max(READ_BYTES, wanted - buffer_.size())));
  const size_t had = buffer_.size();
  buffer_.resize(had + more);
  if (more > 0 && !spool_.read_at(start, buffer_.data() + had, more)) {
    buffer_.resize(had);
    failed_ = true;
    return false;
  }
  return buffer_.size() >= wanted;
}

bool RowSpool::Reader::byte(uint8_t& out) {
  if (at_ >= row_end_) {
    failed_ = true;
    return false;
  }
  out = static_cast<uint8_t>(buffer_[at_++]);
  return true;
}

bool RowSpool::Reader::next() {
  at_ = row_end_ > at_ ? row_end_ : at_;
  if (failed_ || offset_ + at_ >= spool_.size()) return false;
  uint64_t length = 0;
  for (int shift = 0;; shift += 7) {
    if (shift > 63 || !fill(1)) {
      failed_ = true;
      return false;
    }
    const auto b = static_cast<uint8_t>(buffer_[at_++]);
    length |= uint64_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) break;
  }
  if (length > spool_.size() || !fill(static_cast<size_t>(length))) {
    failed_ = true;
    return false;
  }
  row_end_ = at_ + static_cast<size_t>(length);
  return true;
}

uint64_t RowSpool::Reader::number() {
  uint64_t value = 0;
  for (int shift = 0; shift <= 63; shift += 7) {
    uint8_t b = 0;
    if (!byte(b)) return 0;
    value |= uint64_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) return value;
  }
  failed_ = true;
  return 0;
}

void RowSpool::Reader::text(std::string& into) {
  into.clear();
  const uint64_t length = number();
  if (failed_) return;
  if (length > row_end_ - at_) {
    failed_ = true;
    return;
  }
  into.assign(buffer_, at_, static_cast<size_t>(length));
  at_ += static_cast<size_t>(length);
}

std::string RowSpool::Reader::text() {
  std::string value;
  text(value);
  return value;
}

}  // namespace rs::report_tool
