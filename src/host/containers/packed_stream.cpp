#include "host/containers/packed_stream.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace rs {

namespace {

// What unpacking one stream may hold in memory: xz's strongest setting needs
// 65 MiB; a file that asks for more than this is damaged.
constexpr uint64_t DECODER_MEMORY = uint64_t{256} << 20;

// gzip through zlib. A member that ends may be followed by another one;
// what follows the last one (zeros that fill a block, say) is left, as gzip
// leaves it. Once the file has given all its bytes, what zlib still holds
// is given out before the end.
class GzipStream : public PackedStream {
 public:
  explicit GzipStream(std::shared_ptr<SectorStore> file) : PackedStream(std::move(file)) {
    ended_ = inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK;
    damaged_ = ended_;
  }
  ~GzipStream() override { inflateEnd(&z_); }

  size_t read(std::span<uint8_t> into) override {
    z_.next_out = into.data();
    z_.avail_out = static_cast<uInt>(into.size());
    while (z_.avail_out > 0 && !ended_) {
      if (z_.avail_in == 0 && !input_ended_) {
        const auto input = more_input();
        z_.next_in = const_cast<Bytef*>(input.data());
        z_.avail_in = static_cast<uInt>(input.size());
        input_ended_ = input.empty();
      }
      const int status = inflate(&z_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        between_members_ = true;
        inflateReset(&z_);
      } else if (status == Z_OK) {
        between_members_ = false;
      } else {
        // No progress with nothing more to come, or damage: a stream that
        // stops between members is whole.
        ended_ = status == Z_BUF_ERROR ? input_ended_ : true;
        if (ended_) damaged_ = damaged_ || !between_members_;
      }
    }
    return into.size() - z_.avail_out;
  }

 private:
  z_stream z_{};
  bool input_ended_ = false;
  bool ended_ = false;
  bool between_members_ = false;
};

// bzip2 through libbz2; streams one after the other, as bzip2 reads them.
class Bzip2Stream : public PackedStream {
 public:
  explicit Bzip2Stream(std::shared_ptr<SectorStore> file) : PackedStream(std::move(file)) { start(); }
  ~Bzip2Stream() override { BZ2_bzDecompressEnd(&b_); }

  size_t read(std::span<uint8_t> into) override {
    b_.next_out = reinterpret_cast<char*>(into.data());
    b_.avail_out = static_cast<unsigned>(into.size());
    while (b_.avail_out > 0 && !ended_) {
      if (b_.avail_in == 0 && !input_ended_) {
        const auto input = more_input();
        b_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
        b_.avail_in = static_cast<unsigned>(input.size());
        input_ended_ = input.empty();
      }
      const unsigned out_before = b_.avail_out;
      const unsigned in_before = b_.avail_in;
      const int status = BZ2_bzDecompress(&b_);
      if (status == BZ_STREAM_END) {
        next_stream();
      } else if (status == BZ_OK) {
        const bool progress = b_.avail_out != out_before || b_.avail_in != in_before;
        if (progress) between_streams_ = false;
        if (!progress && input_ended_) {
          ended_ = true;
          damaged_ = damaged_ || !between_streams_;
        }
      } else {
        ended_ = true;
        damaged_ = damaged_ || !(between_streams_ && status == BZ_DATA_ERROR_MAGIC);
      }
    }
    return into.size() - b_.avail_out;
  }

 private:
  void start() {
    b_ = bz_stream{};
    ended_ = BZ2_bzDecompressInit(&b_, 0, 0) != BZ_OK;
    damaged_ = damaged_ || ended_;
  }

  // Another stream may follow where one ends: the bytes and the room left
  // go on to it.
  void next_stream() {
    BZ2_bzDecompressEnd(&b_);
    const bz_stream ended = b_;
    start();
    b_.next_in = ended.next_in;
    b_.avail_in = ended.avail_in;
    b_.next_out = ended.next_out;
    b_.avail_out = ended.avail_out;
    between_streams_ = true;
  }

  bz_stream b_{};
  bool input_ended_ = false;
  bool ended_ = false;
  bool between_streams_ = false;
};

// xz through liblzma; streams one after the other, as xz reads them.
class XzStream : public PackedStream {
 public:
  explicit XzStream(std::shared_ptr<SectorStore> file) : PackedStream(std::move(file)) {
    ended_ = lzma_stream_decoder(&s_, DECODER_MEMORY, LZMA_CONCATENATED) != LZMA_OK;
    damaged_ = ended_;
  }
  ~XzStream() override { lzma_end(&s_); }

  size_t read(std::span<uint8_t> into) override {
    s_.next_out = into.data();
    s_.avail_out = into.size();
    while (s_.avail_out > 0 && !ended_) {
      if (s_.avail_in == 0 && !input_ended_) {
        const auto input = more_input();
        s_.next_in = input.data();
        s_.avail_in = input.size();
        input_ended_ = input.empty();
      }
      const lzma_ret status = lzma_code(&s_, input_ended_ ? LZMA_FINISH : LZMA_RUN);
      if (status != LZMA_OK) {
        ended_ = true;
        damaged_ = damaged_ || status != LZMA_STREAM_END;
      }
    }
    return into.size() - s_.avail_out;
  }

 private:
  lzma_stream s_ = LZMA_STREAM_INIT;
  bool input_ended_ = false;
  bool ended_ = false;
};

// zstd through libzstd; frames one after the other.
class ZstdStream : public PackedStream {
 public:
  explicit ZstdStream(std::shared_ptr<SectorStore> file)
      : PackedStream(std::move(file)), z_(ZSTD_createDStream()) {
    ended_ = !z_ || ZSTD_isError(ZSTD_initDStream(z_));
    damaged_ = ended_;
  }
  ~ZstdStream() override { ZSTD_freeDStream(z_); }

  size_t read(std::span<uint8_t> into) override {
    ZSTD_outBuffer out{into.data(), into.size(), 0};
    while (out.pos < out.size && !ended_) {
      if (in_.pos == in_.size && !input_ended_) {
        const auto input = more_input();
        in_ = {input.data(), input.size(), 0};
        input_ended_ = input.empty();
      }
      const size_t out_before = out.pos;
      const size_t in_before = in_.pos;
      const size_t result = ZSTD_decompressStream(z_, &out, &in_);
      if (ZSTD_isError(result)) {
        ended_ = true;
        damaged_ = true;
      } else if (out.pos != out_before || in_.pos != in_before) {
        frame_done_ = result == 0;
      } else if (input_ended_) {
        // A frame that is not done when the file is: cut short.
        ended_ = true;
        damaged_ = damaged_ || !frame_done_;
      }
    }
    return out.pos;
  }

 private:
  ZSTD_DStream* z_;
  ZSTD_inBuffer in_{nullptr, 0, 0};
  bool frame_done_ = false;
  bool input_ended_ = false;
  bool ended_ = false;
};

template <typename Stream>
std::unique_ptr<PackedStream> make(std::shared_ptr<SectorStore> file) {
  return std::make_unique<Stream>(std::move(file));
}

struct Packing {
  std::string_view mark;  // the file's first bytes
  std::unique_ptr<PackedStream> (*open)(std::shared_ptr<SectorStore> file);
};

constexpr Packing PACKINGS[] = {
    {"\x1F\x8B\x08", make<GzipStream>},
    {"BZh", make<Bzip2Stream>},
    {std::string_view("\xFD" "7zXZ\0", 6), make<XzStream>},
    {"\x28\xB5\x2F\xFD", make<ZstdStream>},
};

}  // namespace

std::span<const uint8_t> PackedStream::more_input() {
  const auto n = static_cast<size_t>(std::min<uint64_t>(input_.size(), file_->size() - std::min(position_, file_->size())));
  const std::span<uint8_t> piece = std::span(input_).first(n);
  if (!file_->read(position_, piece)) {
    damaged_ = true;
    position_ = file_->size();
    return {};
  }
  position_ += n;
  return piece;
}

std::unique_ptr<PackedStream> open_packed_stream(std::shared_ptr<SectorStore> file) {
  std::array<uint8_t, 6> first{};
  const auto got = static_cast<size_t>(std::min<uint64_t>(file->size(), first.size()));
  if (!file->read(0, std::span(first).first(got))) return nullptr;
  for (const Packing& packing : PACKINGS) {
    if (packing.mark.size() <= got &&
        std::equal(packing.mark.begin(), packing.mark.end(), first.begin(),
                   [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; })) {
      return packing.open(std::move(file));
    }
  }
  return nullptr;
}

}  // namespace rs
