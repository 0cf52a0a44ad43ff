#include "host/containers/methods/zip_methods.h"

#include <array>

#include "host/containers/methods/explode.h"
#include "host/containers/methods/packed_crc.h"
#include "host/containers/methods/unreduce.h"
#include "host/containers/methods/unshrink.h"

namespace rs {

namespace {

constexpr uint16_t LARGE_WINDOW_FLAG = 0x0002;
constexpr uint16_t LITERAL_TREE_FLAG = 0x0004;
constexpr uint32_t LOCAL_SIGNATURE = 0x04034B50;
constexpr size_t LOCAL_BYTES = 30;

using Maker = std::unique_ptr<PackedExpander> (*)(std::shared_ptr<const SectorStore>, const ZipPacked&);

struct ZipMethod {
  uint16_t method;
  Maker make;
};

constexpr std::array<ZipMethod, 6> ZIP_METHODS = {{
    {1, [](std::shared_ptr<const SectorStore> packed, const ZipPacked& m) { return make_unshrink(std::move(packed), m.size); }},
    {2, [](std::shared_ptr<const SectorStore> packed, const ZipPacked& m) { return make_unreduce(std::move(packed), m.size, 1); }},
    {3, [](std::shared_ptr<const SectorStore> packed, const ZipPacked& m) { return make_unreduce(std::move(packed), m.size, 2); }},
    {4, [](std::shared_ptr<const SectorStore> packed, const ZipPacked& m) { return make_unreduce(std::move(packed), m.size, 3); }},
    {5, [](std::shared_ptr<const SectorStore> packed, const ZipPacked& m) { return make_unreduce(std::move(packed), m.size, 4); }},
    {6, [](std::shared_ptr<const SectorStore> packed, const ZipPacked& m) {
       const ImplodeFlags flags{(m.flags & LARGE_WINDOW_FLAG) != 0, (m.flags & LITERAL_TREE_FLAG) != 0};
       return make_explode(std::move(packed), m.size, flags);
     }},
}};

// Another expander's bytes, with their CRC-32 checked once the last is out.
class CrcChecked : public PackedExpander {
 public:
  CrcChecked(std::unique_ptr<PackedExpander> inner, uint64_t size, uint32_t crc)
      : PackedExpander(size), inner_(std::move(inner)), crc_(crc) {}

 private:
  bool step(std::vector<uint8_t>& out) override {
    out.resize(BLOCK);
    const ExpandResult result = inner_->expand(out);
    out.resize(result.count);
    seen_ = crc32_update(seen_, out);
    return result.status != ExpandStatus::damaged && result.count > 0;
  }
  bool finish() override { return seen_ == crc_; }

  static constexpr size_t BLOCK = 4096;
  std::unique_ptr<PackedExpander> inner_;
  uint32_t crc_;
  uint32_t seen_ = 0;
};

uint32_t little_endian(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

bool zip_method_ours(uint16_t method) {
  for (const ZipMethod& row : ZIP_METHODS) {
    if (row.method == method) return true;
  }
  return false;
}

std::unique_ptr<PackedExpander> make_zip_expander(const ZipPacked& member, std::shared_ptr<const SectorStore> packed) {
  for (const ZipMethod& row : ZIP_METHODS) {
    if (row.method == member.method) {
      return std::make_unique<CrcChecked>(row.make(std::move(packed), member), member.size, member.crc);
    }
  }
  return nullptr;
}

std::optional<uint64_t> zip_packed_offset(const SectorStore& file, uint64_t header_offset, uint64_t packed_size) {
  std::array<uint8_t, LOCAL_BYTES> header{};
  if (!file.contains(header_offset, LOCAL_BYTES) || !file.read(header_offset, header)) return std::nullopt;
  if (little_endian(std::span(header).first(4)) != LOCAL_SIGNATURE) return std::nullopt;
  const uint64_t start = header_offset + LOCAL_BYTES + little_endian(std::span(header).subspan(26, 2)) +
                         little_endian(std::span(header).subspan(28, 2));
  if (!file.contains(start, packed_size)) return std::nullopt;
  return start;
}

}  // namespace rs
