#include "host/images/decoders/qcow_tables.h"

#include <algorithm>
#include <span>

#include "host/images/decoders/content_marks.h"

namespace rs {

namespace {

// qcow2: an offset in an L1 or L2 entry (bits 9 to 55), the mark of a
// compressed cluster and, from version 3 on, of a cluster of zeros.
constexpr uint64_t OFFSET_BITS = 0x00FFFFFFFFFFFE00;
constexpr uint64_t PACKED = uint64_t{1} << 62;
constexpr uint64_t ZEROS = 1;
// qcow (version 1) marks a compressed cluster with the top bit.
constexpr uint64_t OLD_PACKED = uint64_t{1} << 63;
constexpr uint64_t SECTOR = 512;

constexpr uint64_t low_bits(uint32_t count) { return (uint64_t{1} << count) - 1; }

}  // namespace

QcowTables::QcowTables(std::shared_ptr<const SectorStore> file, const QcowLayout& layout)
    : file_(std::move(file)), layout_(layout), cluster_bytes_(uint64_t{1} << layout.cluster_bits),
      l2_entries_(uint64_t{1} << layout.l2_bits) {}

ClusterPlace QcowTables::locate(uint64_t cluster) const {
  const auto table = l2_table_of(cluster >> layout_.l2_bits);
  if (!table) return {};
  if (*table == 0) return {ClusterPlace::Kind::zeros};
  const auto value = entry(*table, l2_entries_, cluster & (l2_entries_ - 1));
  if (!value) return {};
  return place_of(*value);
}

// The offset of the L2 table, which lies whole in the file; 0 when there is
// none (every cluster it would map reads as zeros).
std::optional<uint64_t> QcowTables::l2_table_of(uint64_t l1_index) const {
  if (l1_index >= layout_.l1_entries) return std::nullopt;
  const auto value = entry(layout_.l1_offset, layout_.l1_entries, l1_index);
  if (!value) return std::nullopt;
  const uint64_t offset = layout_.version == 1 ? *value : *value & OFFSET_BITS;
  if (offset == 0) return 0;
  if (layout_.version != 1 && offset % cluster_bytes_ != 0) return std::nullopt;
  if (!file_->contains(offset, l2_entries_ * 8)) return std::nullopt;
  return offset;
}

ClusterPlace QcowTables::place_of(uint64_t value) const {
  using Kind = ClusterPlace::Kind;
  const uint32_t bits = layout_.cluster_bits;
  if (layout_.version == 1) {
    if ((value & OLD_PACKED) == 0) return value == 0 ? ClusterPlace{Kind::zeros} : ClusterPlace{Kind::stored, value};
    const uint32_t shift = 63 - bits;
    const uint64_t length = (value >> shift) & (cluster_bytes_ - 1);
    if (length == 0) return {};
    return {Kind::packed, value & low_bits(shift), length};
  }
  if ((value & PACKED) != 0) {
    // The offset's bits, then how many sectors after the first it spans.
    const uint32_t shift = 62 - (bits - 8);
    const uint64_t offset = value & low_bits(shift);
    const uint64_t sectors = ((value >> shift) & low_bits(bits - 8)) + 1;
    return {Kind::packed, offset, sectors * SECTOR - offset % SECTOR};
  }
  if ((value & ZEROS) != 0) return layout_.version >= 3 ? ClusterPlace{Kind::zeros} : ClusterPlace{};
  const uint64_t offset = value & OFFSET_BITS;
  if (offset == 0) return {Kind::zeros};
  if (offset % cluster_bytes_ != 0) return {};
  return {Kind::stored, offset};
}

std::optional<uint64_t> QcowTables::entry(uint64_t table_offset, uint64_t entries, uint64_t index) const {
  const uint64_t first = index / PAGE_ENTRIES * PAGE_ENTRIES;
  const Page* found = page(table_offset + first * 8, std::min<uint64_t>(PAGE_ENTRIES, entries - first));
  if (!found) return std::nullopt;
  return be64(&found->bytes[(index - first) * 8]);
}

const QcowTables::Page* QcowTables::page(uint64_t offset, uint64_t entries) const {
  ++uses_;
  Page* oldest = &pages_[0];
  for (Page& candidate : pages_) {
    if (candidate.offset == offset && candidate.entries == entries) {
      candidate.last_used = uses_;
      return &candidate;
    }
    if (candidate.last_used < oldest->last_used) oldest = &candidate;
  }
  oldest->offset = UINT64_MAX;  // until it holds the page whole
  if (!file_->read(offset, std::span(oldest->bytes).first(static_cast<size_t>(entries * 8)))) return nullptr;
  oldest->offset = offset;
  oldest->entries = entries;
  oldest->last_used = uses_;
  return oldest;
}

}  // namespace rs
