#include "host/whole_transfer.h"

#include <unistd.h>

#include <cerrno>

namespace rs {

namespace {

template <typename Byte, typename Transfer>
bool transfer_all(std::span<Byte> bytes, Transfer transfer) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = transfer(bytes.data() + done, bytes.size() - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool read_all_at(int fd, std::span<uint8_t> into, uint64_t offset) {
  return transfer_all(into, [&](uint8_t* at, size_t n, size_t done) {
    return ::pread(fd, at, n, static_cast<off_t>(offset + done));
  });
}

bool write_all_at(int fd, std::span<const uint8_t> from, uint64_t offset) {
  return transfer_all(from, [&](const uint8_t* at, size_t n, size_t done) {
    return ::pwrite(fd, at, n, static_cast<off_t>(offset + done));
  });
}

bool write_all(int fd, std::span<const uint8_t> from) {
  return transfer_all(from, [&](const uint8_t* at, size_t n, size_t) { return ::write(fd, at, n); });
}

}  // namespace rs
