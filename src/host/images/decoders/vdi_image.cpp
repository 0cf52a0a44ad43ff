#include "host/images/decoders/vdi_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "host/images/decoders/content_marks.h"
#include "host/images/decoders/decoded_store.h"

namespace rs {

namespace {

constexpr uint64_t SIGNATURE_AT = 0x40;
constexpr uint32_t SIGNATURE = 0xBEDA107F;
constexpr uint32_t MAJOR_VERSION = 1;
constexpr size_t HEADER_BYTES = 0x190;
constexpr uint32_t DYNAMIC = 1;
constexpr uint32_t FIXED = 2;
constexpr uint32_t UNDO = 3;
constexpr uint32_t DIFFERENCING = 4;
constexpr uint32_t SECTOR = 512;
constexpr uint32_t SMALLEST_BLOCK = 512;
constexpr uint32_t LARGEST_BLOCK = 64u << 20;
constexpr uint32_t BLOCK_FREE = 0xFFFFFFFF;
constexpr uint32_t BLOCK_ZERO = 0xFFFFFFFE;
constexpr size_t TABLE_PAGE_ENTRIES = 1024;

// The fields of the header that reads need.
struct VdiHeader {
  uint32_t type = 0;
  uint64_t table_offset = 0;
  uint64_t data_offset = 0;
  uint32_t sector_bytes = 0;
  uint64_t disk_bytes = 0;
  uint32_t block_bytes = 0;
  uint32_t block_extra = 0;
  uint32_t blocks = 0;
  uint32_t blocks_allocated = 0;
};

VdiHeader header_of(const std::array<uint8_t, HEADER_BYTES>& bytes) {
  VdiHeader header;
  header.type = le32(&bytes[0x4C]);
  header.table_offset = le32(&bytes[0x154]);
  header.data_offset = le32(&bytes[0x158]);
  header.sector_bytes = le32(&bytes[0x168]);
  header.disk_bytes = le64(&bytes[0x170]);
  header.block_bytes = le32(&bytes[0x178]);
  header.block_extra = le32(&bytes[0x17C]);
  header.blocks = le32(&bytes[0x180]);
  header.blocks_allocated = le32(&bytes[0x184]);
  return header;
}

// Why the header cannot be read, or empty.
std::string header_problem(const VdiHeader& header, uint64_t file_bytes) {
  if (header.type == UNDO || header.type == DIFFERENCING) return "it holds only changes to another image, which is not read";
  if (header.type != DYNAMIC && header.type != FIXED) return "a damaged image: unknown image type " + std::to_string(header.type);
  if (header.sector_bytes != SECTOR) return "its sectors are " + std::to_string(header.sector_bytes) + " bytes";
  if (!std::has_single_bit(header.block_bytes) || header.block_bytes < SMALLEST_BLOCK ||
      header.block_bytes > LARGEST_BLOCK) {
    return "a damaged image: blocks of " + std::to_string(header.block_bytes) + " bytes";
  }
  if (header.block_extra > LARGEST_BLOCK) return "a damaged image: blocks with " + std::to_string(header.block_extra) + " bytes before them";
  if (header.disk_bytes > static_cast<uint64_t>(header.blocks) * header.block_bytes) {
    return "a damaged image: its blocks do not cover its size";
  }
  if (header.blocks_allocated > header.blocks) return "a damaged image: more blocks written than it holds";
  if (header.table_offset < HEADER_BYTES || header.table_offset + uint64_t{4} * header.blocks > file_bytes) {
    return "a damaged image: its block table lies outside the file";
  }
  if (header.data_offset > file_bytes) return "a damaged image: its blocks would start beyond the end of the file";
  return {};
}

class VdiStore : public DecodedStore {
 public:
  VdiStore(std::shared_ptr<SectorStore> file, const VdiHeader& header)
      : file_(std::move(file)), header_(header) {}

  uint64_t size() const override { return header_.disk_bytes; }

  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override {
    return read_by_blocks(offset, into, header_.block_bytes, [this](uint64_t at, std::span<uint8_t> piece) {
      return read_in_block(static_cast<uint32_t>(at / header_.block_bytes), at % header_.block_bytes, piece);
    });
  }

  // Every entry of the table names a block written, or none.
  bool table_sound() const {
    for (uint32_t block = 0; block < header_.blocks; ++block) {
      const auto entry = table_entry(block);
      if (!entry) return false;
      if (*entry != BLOCK_FREE && *entry != BLOCK_ZERO && *entry >= header_.blocks_allocated) return false;
    }
    return true;
  }

 private:
  bool read_in_block(uint32_t block, uint64_t within, std::span<uint8_t> into) const {
    const auto entry = table_entry(block);
    if (!entry) return false;
    if (*entry == BLOCK_FREE || *entry == BLOCK_ZERO) {
      std::fill(into.begin(), into.end(), 0);
      return true;
    }
    if (*entry >= header_.blocks_allocated) return false;
    const uint64_t stride = static_cast<uint64_t>(header_.block_bytes) + header_.block_extra;
    return file_->read(header_.data_offset + *entry * stride + header_.block_extra + within, into);
  }

  std::optional<uint32_t> table_entry(uint32_t block) const {
    const uint64_t page = block / TABLE_PAGE_ENTRIES;
    if (page != page_number_) {
      const uint64_t first = page * TABLE_PAGE_ENTRIES;
      const size_t entries = static_cast<size_t>(std::min<uint64_t>(TABLE_PAGE_ENTRIES, header_.blocks - first));
      if (!file_->read(header_.table_offset + first * 4, std::span(page_).first(entries * 4))) return std::nullopt;
      page_number_ = page;
    }
    return le32(&page_[(block % TABLE_PAGE_ENTRIES) * 4]);
  }

  std::shared_ptr<SectorStore> file_;
  VdiHeader header_;
  mutable std::array<uint8_t, TABLE_PAGE_ENTRIES * 4> page_{};
  mutable uint64_t page_number_ = UINT64_MAX;
};

}  // namespace

bool vdi_recognised(const SectorStore& file) {
  std::array<uint8_t, 4> signature{};
  return file.read(SIGNATURE_AT, signature) && le32(signature.data()) == SIGNATURE;
}

std::shared_ptr<SectorStore> open_vdi_image(const std::shared_ptr<SectorStore>& source, std::string& error) {
  std::array<uint8_t, HEADER_BYTES> bytes{};
  if (!source->read(0, bytes) || le32(&bytes[SIGNATURE_AT]) != SIGNATURE) {
    error = "a damaged image: its header is cut short";
    return nullptr;
  }
  if (le32(&bytes[0x44]) >> 16 != MAJOR_VERSION) {
    error = "a VDI image of version " + std::to_string(le32(&bytes[0x44]) >> 16) + ", which is not read";
    return nullptr;
  }
  const VdiHeader header = header_of(bytes);
  error = header_problem(header, source->size());
  if (!error.empty()) return nullptr;
  auto store = std::make_shared<VdiStore>(source, header);
  if (!store->table_sound()) {
    error = "a damaged image: its block table names blocks it does not hold";
    return nullptr;
  }
  return store;
}

}  // namespace rs
