#include "host/containers/spool.h"

#include <algorithm>
#include <cerrno>

#include "host/unnamed_file.h"
#include "host/whole_transfer.h"

namespace rs {

bool Spool::read(uint64_t offset, std::span<uint8_t> into) const {
  if (!contains(offset, into.size())) return false;
  if (!file_) {
    std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return true;
  }
  return read_all_at(file_.get(), into, offset);
}

bool Spool::move_to_file() {
  file_ = unnamed_file();
  if (!file_) return false;
  const std::span<const uint8_t> kept(memory_.data(), static_cast<size_t>(size_));
  if (!write_all_at(file_.get(), kept, 0)) {
    file_.reset();
    return false;
  }
  std::vector<uint8_t>().swap(memory_);
  return true;
}

bool Spool::append(std::span<const uint8_t> bytes) {
  if (!file_ && size_ + bytes.size() > SPOOL_MEMORY_LIMIT && !move_to_file()) return false;
  if (file_) {
    const bool written = write_all_at(file_.get(), bytes, size_);
    if (!written) return false;
  } else {
    memory_.insert(memory_.end(), bytes.begin(), bytes.end());
  }
  size_ += bytes.size();
  return true;
}

void Spool::truncate(uint64_t size) {
  if (size >= size_) return;
  size_ = size;
  if (file_) {
    static_cast<void>(ftruncate(file_.get(), static_cast<off_t>(size)));
  } else {
    memory_.resize(static_cast<size_t>(size));
  }
}

}  // namespace rs
