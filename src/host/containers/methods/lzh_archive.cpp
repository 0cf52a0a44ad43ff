#include "host/containers/methods/lzh_archive.h"

#include <lhasa.h>

#include <algorithm>
#include <cstdint>
#include <vector>
#include <cstring>

#include "host/containers/methods/packed_crc.h"

namespace rs {

namespace {

constexpr size_t ATTRIBUTE_AT = 19;  // in the raw header of every level
constexpr uint8_t DOS_BITS = 0x07;

constexpr size_t READ_BLOCK = 64 * 1024;

// The archive for liblhasa, read from the store from where it starts, a
// block at a time: liblhasa asks for a few bytes at once.
struct Source {
  std::shared_ptr<const SectorStore> store;
  uint64_t position = 0;
  std::vector<uint8_t> block;
  uint64_t block_start = 0;

  size_t read(std::span<uint8_t> into) {
    const uint64_t left = store->size() - std::min(position, store->size());
    const auto n = static_cast<size_t>(std::min<uint64_t>(left, into.size()));
    if (position < block_start || position + n > block_start + block.size()) {
      const auto fill = static_cast<size_t>(std::min<uint64_t>(left, std::max(READ_BLOCK, n)));
      block.resize(fill);
      if (!store->read(position, block)) {
        block.clear();
        return SIZE_MAX;
      }
      block_start = position;
    }
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(position - block_start), n, into.begin());
    position += n;
    return n;
  }
};

int source_read(void* handle, void* buf, size_t buf_len) {
  auto& source = *static_cast<Source*>(handle);
  const size_t n = source.read({static_cast<uint8_t*>(buf), std::min<size_t>(buf_len, 1 << 20)});
  return n == SIZE_MAX ? -1 : static_cast<int>(n);
}

int source_skip(void* handle, size_t bytes) {
  auto& source = *static_cast<Source*>(handle);
  if (!source.store->contains(source.position, bytes)) return 0;
  source.position += bytes;
  return 1;
}

constexpr LHAInputStreamType SOURCE_TYPE = {source_read, source_skip, nullptr};

// One pass of liblhasa over the archive.
class Reader {
 public:
  explicit Reader(std::shared_ptr<const SectorStore> file, uint64_t from = 0) {
    source_.store = std::move(file);
    source_.position = from;
    stream_ = lha_input_stream_new(&SOURCE_TYPE, &source_);
    if (stream_) reader_ = lha_reader_new(stream_);
    if (reader_) lha_reader_set_dir_policy(reader_, LHA_READER_DIR_PLAIN);
  }
  ~Reader() {
    if (reader_) lha_reader_free(reader_);
    if (stream_) lha_input_stream_free(stream_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  LHAFileHeader* next() { return reader_ ? lha_reader_next_file(reader_) : nullptr; }
  size_t read(std::span<uint8_t> into) { return lha_reader_read(reader_, into.data(), into.size()); }
  // The headers ended before the archive's last byte (the end mark).
  bool stopped_early() const { return source_.position + 1 < source_.store->size(); }
  // Where the header just read started: it was read whole, and nothing past it.
  uint64_t header_start(const LHAFileHeader& header) const {
    return source_.position - std::min<uint64_t>(source_.position, header.raw_data_len);
  }

 private:
  Source source_;
  LHAInputStream* stream_ = nullptr;
  LHAReader* reader_ = nullptr;
};

LzhMember member_of(const LHAFileHeader& header) {
  LzhMember member;
  if (header.path) member.path = header.path;
  if (header.filename) member.path += header.filename;
  member.method.assign(header.compress_method, strnlen(header.compress_method, sizeof header.compress_method));
  member.size = header.length;
  member.packed_size = header.compressed_length;
  member.timestamp = header.timestamp;
  member.directory = member.method == LHA_COMPRESS_TYPE_DIR;
  if (header.raw_data && header.raw_data_len > ATTRIBUTE_AT) {
    member.attributes = static_cast<uint8_t>(header.raw_data[ATTRIBUTE_AT] & DOS_BITS);
  }
  while (member.path.ends_with('/')) member.path.pop_back();
  return member;
}

class LzhExpander : public PackedExpander {
 public:
  LzhExpander(std::unique_ptr<Reader> reader, const LHAFileHeader& header)
      : PackedExpander(header.length), reader_(std::move(reader)), crc_(header.crc) {}

 private:
  bool step(std::vector<uint8_t>& out) override {
    out.resize(static_cast<size_t>(std::min<uint64_t>(BLOCK, left())));
    const size_t n = reader_->read(out);
    out.resize(n);
    seen_ = crc16_update(seen_, out);
    return n > 0;
  }
  bool finish() override { return seen_ == crc_; }

  static constexpr size_t BLOCK = 16 * 1024;
  std::unique_ptr<Reader> reader_;
  uint16_t crc_;
  uint16_t seen_ = 0;
};

// Gives nothing: a member not there, or of a method liblhasa does not know.
class NoMember : public PackedExpander {
 public:
  NoMember() : PackedExpander(1) {}

 private:
  bool step(std::vector<uint8_t>&) override { return false; }
};

}  // namespace

LzhListing lzh_list(std::shared_ptr<const SectorStore> file) {
  LzhListing listing;
  Reader reader(std::move(file));
  for (LHAFileHeader* header = reader.next(); header; header = reader.next()) {
    if (header->symlink_target) continue;
    listing.members.push_back(member_of(*header));
    listing.members.back().header_at = reader.header_start(*header);
  }
  listing.damaged = reader.stopped_early();
  return listing;
}

std::unique_ptr<PackedExpander> make_lzh_expander(std::shared_ptr<const SectorStore> file, size_t index) {
  auto reader = std::make_unique<Reader>(std::move(file));
  size_t at = 0;
  for (LHAFileHeader* header = reader->next(); header; header = reader->next()) {
    if (header->symlink_target) continue;
    if (at++ != index) continue;
    if (member_of(*header).directory || !lzh_method_known(header->compress_method)) break;
    return std::make_unique<LzhExpander>(std::move(reader), *header);
  }
  return std::make_unique<NoMember>();
}

std::unique_ptr<PackedExpander> make_lzh_expander(std::shared_ptr<const SectorStore> file, const LzhMember& member) {
  auto reader = std::make_unique<Reader>(std::move(file), member.header_at);
  const LHAFileHeader* header = reader->next();
  if (!header || header->symlink_target) return std::make_unique<NoMember>();
  const LzhMember found = member_of(*header);
  if (found.path != member.path || found.size != member.size || found.packed_size != member.packed_size ||
      found.directory || !lzh_method_known(found.method)) {
    return std::make_unique<NoMember>();
  }
  return std::make_unique<LzhExpander>(std::move(reader), *header);
}

bool lzh_method_known(const std::string& method) {
  std::string name = method;
  return method != LHA_COMPRESS_TYPE_DIR && lha_decoder_for_name(name.data()) != nullptr;
}

}  // namespace rs
