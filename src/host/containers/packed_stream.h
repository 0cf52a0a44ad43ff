#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/storage/sector_store.h"

namespace rs {

// The bytes a file packed by gzip, bzip2, xz, lzma or zstd holds, unpacked
// as they are read, so that the archive reader reads them as it reads any
// file. A stream that ends before its end (its trailer missing, or more of
// it) gives every byte it unpacks before that, as the tools' own
// decompressors do, then ends, and is damaged; so does one whose bytes are
// damaged, from there. Streams one after the other in the file are one.
class PackedStream {
 public:
  virtual ~PackedStream() = default;
  PackedStream(const PackedStream&) = delete;
  PackedStream& operator=(const PackedStream&) = delete;

  // Up to into.size() more bytes unpacked: how many; 0 at the end.
  virtual size_t read(std::span<uint8_t> into) = 0;
  // The stream ended before its end mark, or its bytes are damaged.
  bool damaged() const { return damaged_; }

 protected:
  explicit PackedStream(std::shared_ptr<SectorStore> file) : file_(std::move(file)) {}

  // The next packed bytes of the file; empty at its end (or where it cannot
  // be read, which damages the stream).
  std::span<const uint8_t> more_input();

  bool damaged_ = false;

 private:
  std::shared_ptr<SectorStore> file_;
  uint64_t position_ = 0;
  std::vector<uint8_t> input_ = std::vector<uint8_t>(64 * 1024);
};

// The stream of the packing the file's first bytes name; nothing for a file
// packed some other way, or not at all.
std::unique_ptr<PackedStream> open_packed_stream(std::shared_ptr<SectorStore> file);

}  // namespace rs
