#include "host/images/decoders/vhdx_blocks.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "host/images/decoders/content_marks.h"
#include "host/images/decoders/decoded_store.h"
#include "host/images/decoders/vhdx_log.h"

namespace rs {

namespace {

using Guid = std::array<uint8_t, 16>;

constexpr uint8_t hex_digit(char c) {
  return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}

// The bytes of a GUID as the file keeps it from its usual written form: its
// first three groups little-endian, the other two as they stand.
constexpr Guid guid(std::string_view text) {
  constexpr std::array<int, 16> order = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::array<uint8_t, 16> plain{};
  size_t n = 0;
  for (size_t i = 0; i + 1 < text.size() && n < 16; ++i) {
    if (text[i] == '-') continue;
    plain[n++] = static_cast<uint8_t>(hex_digit(text[i]) << 4 | hex_digit(text[i + 1]));
    ++i;
  }
  Guid stored{};
  for (size_t i = 0; i < 16; ++i) stored[i] = plain[static_cast<size_t>(order[i])];
  return stored;
}

constexpr Guid BAT_REGION = guid("2DC27766-F623-4200-9D64-115E9BFD4A08");
constexpr Guid METADATA_REGION = guid("8B7CA206-4790-4B9A-B8FE-575F050F886E");
constexpr Guid FILE_PARAMETERS = guid("CAA16737-FA36-4D43-B3B6-33F0AA44E76B");
constexpr Guid VIRTUAL_DISK_SIZE = guid("2FA54224-CD1B-4876-B211-5DBED83BF4B8");
constexpr Guid LOGICAL_SECTOR_SIZE = guid("8141BF1D-A96F-4709-BA47-F233A8FAAB5F");

constexpr uint64_t KILOBYTE = 1024;
constexpr uint64_t MEGABYTE = 1024 * KILOBYTE;
constexpr uint64_t REGION_TABLE_AT[] = {192 * KILOBYTE, 256 * KILOBYTE};
constexpr size_t TABLE_BYTES = 64 * KILOBYTE;  // a region table, and the metadata's table
constexpr size_t TABLE_ENTRY_BYTES = 32;
constexpr uint32_t MOST_TABLE_ENTRIES = 2047;
constexpr uint64_t MOST_DISK_BYTES = 64 * MEGABYTE * MEGABYTE;  // 64 TB
constexpr uint64_t SECTOR_BITMAP_SECTORS = uint64_t{1} << 23;  // the sectors one bitmap block tells of

struct Region {
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct Layout {
  Region bat;
  uint64_t disk_bytes = 0;
  uint32_t block_bytes = 0;
  uint64_t chunk_ratio = 0;  // payload blocks for each sector bitmap block in the table
  uint64_t blocks = 0;
  bool has_parent = false;
};

bool damaged(std::string& error, const std::string& what) {
  error = "a damaged image: " + what;
  return false;
}

bool guid_at(const std::vector<uint8_t>& bytes, size_t at, const Guid& wanted) {
  return std::equal(wanted.begin(), wanted.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

bool within_file(const SectorStore& file, const Region& region) {
  return region.offset >= MEGABYTE && region.offset % MEGABYTE == 0 && region.length > 0 &&
         region.offset <= file.size() && region.length <= file.size() - region.offset;
}

// The BAT and the metadata regions, from the first whole copy of the region
// table.
bool read_regions(const SectorStore& file, Region& bat, Region& metadata, std::string& error) {
  std::vector<uint8_t> table(TABLE_BYTES);
  bool found = false;
  for (const uint64_t at : REGION_TABLE_AT) {
    if (!file.read(at, table) || !std::equal(table.begin(), table.begin() + 4, "regi")) continue;
    const uint32_t checksum = le32(&table[4]);
    std::fill_n(table.begin() + 4, 4, 0);
    if (crc32c(table) == checksum) {
      found = true;
      break;
    }
  }
  if (!found) return damaged(error, "neither copy of its region table is whole");
  const uint32_t entries = le32(&table[8]);
  if (entries > MOST_TABLE_ENTRIES) return damaged(error, "its region table makes no sense");
  bool have_bat = false;
  bool have_metadata = false;
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t at = 16 + size_t{i} * TABLE_ENTRY_BYTES;
    const Region region{le64(&table[at + 16]), le32(&table[at + 24])};
    const bool required = (le32(&table[at + 28]) & 1) != 0;
    Region* known = guid_at(table, at, BAT_REGION) ? &bat : guid_at(table, at, METADATA_REGION) ? &metadata : nullptr;
    if (!known) {
      if (!required) continue;
      error = "it needs a region of a kind this program does not read";
      return false;
    }
    if (!within_file(file, region)) return damaged(error, "a region of it lies outside it");
    *known = region;
    (known == &bat ? have_bat : have_metadata) = true;
  }
  if (!have_bat || !have_metadata) return damaged(error, "its region table names no block table or metadata");
  return true;
}

// One item of the metadata: `bytes` filled from it, false when it is not
// there or is too short.
bool metadata_item(const SectorStore& file, const Region& metadata, const std::vector<uint8_t>& table,
                   const Guid& item, std::span<uint8_t> bytes) {
  const uint16_t entries = static_cast<uint16_t>(table[10] | table[11] << 8);
  for (uint32_t i = 0; i < entries && i < MOST_TABLE_ENTRIES; ++i) {
    const size_t at = 32 + size_t{i} * TABLE_ENTRY_BYTES;
    if (!guid_at(table, at, item)) continue;
    const uint64_t offset = le32(&table[at + 16]);
    const uint64_t length = le32(&table[at + 20]);
    if (offset < TABLE_BYTES || length < bytes.size() || offset > metadata.length ||
        bytes.size() > metadata.length - offset) {
      return false;
    }
    return file.read(metadata.offset + offset, bytes);
  }
  return false;
}

bool read_layout(const SectorStore& file, Layout& layout, std::string& error) {
  Region metadata;
  if (!read_regions(file, layout.bat, metadata, error)) return false;
  std::vector<uint8_t> table(TABLE_BYTES);
  if (metadata.length < TABLE_BYTES || !file.read(metadata.offset, table) ||
      !std::equal(table.begin(), table.begin() + 8, "metadata")) {
    return damaged(error, "its metadata makes no sense");
  }
  std::array<uint8_t, 8> parameters{};
  std::array<uint8_t, 8> size{};
  std::array<uint8_t, 4> sector{};
  if (!metadata_item(file, metadata, table, FILE_PARAMETERS, parameters) ||
      !metadata_item(file, metadata, table, VIRTUAL_DISK_SIZE, size) ||
      !metadata_item(file, metadata, table, LOGICAL_SECTOR_SIZE, sector)) {
    return damaged(error, "its metadata lacks its block size, disk size or sector size");
  }
  layout.block_bytes = le32(&parameters[0]);
  layout.has_parent = (le32(&parameters[4]) & 2) != 0;
  layout.disk_bytes = le64(size.data());
  const uint32_t sector_bytes = le32(sector.data());
  const uint32_t block = layout.block_bytes;
  if (block < MEGABYTE || block > 256 * MEGABYTE || (block & (block - 1)) != 0 ||
      (sector_bytes != 512 && sector_bytes != 4096) || layout.disk_bytes == 0 ||
      layout.disk_bytes % sector_bytes != 0 || layout.disk_bytes > MOST_DISK_BYTES) {
    return damaged(error, "its block size, disk size or sector size makes no sense");
  }
  layout.chunk_ratio = SECTOR_BITMAP_SECTORS * sector_bytes / block;
  layout.blocks = (layout.disk_bytes + block - 1) / block;
  const uint64_t entries = layout.blocks + (layout.blocks - 1) / layout.chunk_ratio;
  if (entries * 8 > layout.bat.length) return damaged(error, "its block table is too short for its disk");
  return true;
}

class VhdxBlockStore : public DecodedStore {
 public:
  VhdxBlockStore(std::shared_ptr<ImageSource> file, const Layout& layout) : file_(std::move(file)), layout_(layout) {}

  uint64_t size() const override { return layout_.disk_bytes; }
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override {
    return read_by_blocks(offset, into, layout_.block_bytes,
                          [this](uint64_t at, std::span<uint8_t> piece) { return read_in_block(at, piece); });
  }

 private:
  // Bytes that lie in one payload block.
  bool read_in_block(uint64_t at, std::span<uint8_t> into) const {
    const uint64_t block = at / layout_.block_bytes;
    const auto entry = table_entry(block + block / layout_.chunk_ratio);
    if (!entry) return false;
    switch (*entry & 7) {
      case NOT_PRESENT:
      case UNDEFINED:
      case ZERO:
      case UNMAPPED:
        std::fill(into.begin(), into.end(), 0);
        return true;
      case FULLY_PRESENT: {
        const uint64_t start = (*entry >> 20) * MEGABYTE;
        const uint64_t within = at % layout_.block_bytes;
        if (start < MEGABYTE || start > file_->size() || within + into.size() > file_->size() - start) return false;
        return file_->read(start + within, into);
      }
      default:
        return false;
    }
  }

  std::optional<uint64_t> table_entry(uint64_t index) const {
    const uint64_t page = index / TABLE_PAGE_ENTRIES;
    if (page != page_number_) {
      const uint64_t first = page * TABLE_PAGE_ENTRIES;
      const uint64_t room = layout_.bat.length / 8;
      if (first >= room) return std::nullopt;
      const auto entries = static_cast<size_t>(std::min<uint64_t>(TABLE_PAGE_ENTRIES, room - first));
      if (!file_->read(layout_.bat.offset + first * 8, std::span(page_).first(entries * 8))) return std::nullopt;
      page_number_ = page;
      page_entries_ = entries;
    }
    const auto in_page = static_cast<size_t>(index % TABLE_PAGE_ENTRIES);
    if (in_page >= page_entries_) return std::nullopt;
    return le64(&page_[in_page * 8]);
  }

  static constexpr uint64_t NOT_PRESENT = 0;
  static constexpr uint64_t UNDEFINED = 1;
  static constexpr uint64_t ZERO = 2;
  static constexpr uint64_t UNMAPPED = 3;
  static constexpr uint64_t FULLY_PRESENT = 6;
  static constexpr size_t TABLE_PAGE_ENTRIES = 512;

  std::shared_ptr<ImageSource> file_;
  Layout layout_;
  mutable std::array<uint8_t, TABLE_PAGE_ENTRIES * 8> page_{};
  mutable uint64_t page_number_ = UINT64_MAX;
  mutable size_t page_entries_ = 0;
};

}  // namespace

std::shared_ptr<SectorStore> open_vhdx_blocks(const std::shared_ptr<ImageSource>& source, std::string& error) {
  Layout layout;
  if (!read_layout(*source, layout, error)) return nullptr;
  if (layout.has_parent) {
    error = "a differencing VHDX image, which is not read";
    return nullptr;
  }
  return std::make_shared<VhdxBlockStore>(source, layout);
}

}  // namespace rs
