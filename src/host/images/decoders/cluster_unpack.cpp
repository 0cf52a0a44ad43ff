#include "host/images/decoders/cluster_unpack.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

namespace rs {

namespace {

constexpr size_t PIECE_BYTES = 64 * 1024;
// zstd refuses frames that would need a window bigger than this many bits
// allow; a frame of one cluster never needs one bigger than the cluster.
constexpr int SMALLEST_WINDOW_LOG = 10;

// The packed bytes, a piece at a time.
class PackedBytes {
 public:
  PackedBytes(const SectorStore& file, uint64_t offset, uint64_t length)
      : file_(file), offset_(offset),
        left_(offset < file.size() ? std::min(length, file.size() - offset) : 0), piece_(PIECE_BYTES) {}

  // The next piece; empty at the end or when it cannot be read.
  std::span<const uint8_t> next() {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, PIECE_BYTES));
    if (n == 0 || !file_.read(offset_, std::span(piece_).first(n))) return {};
    offset_ += n;
    left_ -= n;
    return std::span(piece_).first(n);
  }

 private:
  const SectorStore& file_;
  uint64_t offset_;
  uint64_t left_;
  std::vector<uint8_t> piece_;
};

bool deflate_unpack(PackedBytes& packed, std::span<uint8_t> cluster) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_out = cluster.data();
  stream.avail_out = static_cast<uInt>(cluster.size());
  int status = Z_OK;
  while (stream.avail_out > 0 && status == Z_OK) {
    if (stream.avail_in == 0) {
      const std::span<const uint8_t> piece = packed.next();
      if (piece.empty()) break;
      stream.next_in = const_cast<Bytef*>(piece.data());
      stream.avail_in = static_cast<uInt>(piece.size());
    }
    status = inflate(&stream, Z_NO_FLUSH);
  }
  const bool whole = stream.avail_out == 0;
  inflateEnd(&stream);
  return whole;
}

struct ZstdContextFree {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

bool zstd_unpack(PackedBytes& packed, std::span<uint8_t> cluster) {
  const std::unique_ptr<ZSTD_DCtx, ZstdContextFree> context(ZSTD_createDCtx());
  const int window_log = std::max(SMALLEST_WINDOW_LOG, static_cast<int>(std::bit_width(cluster.size())) - 1);
  if (!context || ZSTD_isError(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, window_log))) return false;
  ZSTD_outBuffer out{cluster.data(), cluster.size(), 0};
  ZSTD_inBuffer in{nullptr, 0, 0};
  while (out.pos < out.size) {
    if (in.pos == in.size) {
      const std::span<const uint8_t> piece = packed.next();
      if (piece.empty()) return false;
      in = ZSTD_inBuffer{piece.data(), piece.size(), 0};
    }
    const size_t in_before = in.pos;
    const size_t out_before = out.pos;
    const size_t status = ZSTD_decompressStream(context.get(), &out, &in);
    if (ZSTD_isError(status)) return false;
    if (status == 0 && out.pos < out.size) return false;  // the frame ended short of a cluster
    if (in.pos == in_before && out.pos == out_before) return false;
  }
  return true;
}

}  // namespace

bool cluster_unpack(const SectorStore& file, uint64_t offset, uint64_t length, ClusterPacking packing,
                    std::span<uint8_t> cluster) {
  PackedBytes packed(file, offset, length);
  return packing == ClusterPacking::zstd ? zstd_unpack(packed, cluster) : deflate_unpack(packed, cluster);
}

}  // namespace rs
