#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/images/decoders/cluster_unpack.h"
#include "platform/storage/sector_store.h"

namespace rs {

// Where a QEMU image's tables lie and how their entries read, from a header
// already checked: the L1 table lies wholly in the file and covers the disk.
struct QcowLayout {
  uint32_t version = 0;       // 1, 2 or 3
  uint32_t cluster_bits = 0;  // a cluster is 1 << cluster_bits bytes
  uint32_t l2_bits = 0;       // an L2 table has 1 << l2_bits entries
  uint64_t disk_bytes = 0;
  uint64_t l1_offset = 0;
  uint64_t l1_entries = 0;
  ClusterPacking packing = ClusterPacking::deflate;
};

// Where the bytes of one cluster of the disk are.
struct ClusterPlace {
  enum class Kind { zeros, stored, packed, damaged };
  Kind kind = Kind::damaged;
  uint64_t offset = 0;  // in the file: the cluster, or its packed bytes
  uint64_t length = 0;  // packed: how many bytes the packed data spans at most
};

// The two levels of tables that map the disk's clusters to the file, read
// as lookups need them: a page of entries at a time, the last few pages kept.
// Nothing is held in proportion to the disk or the tables.
class QcowTables {
 public:
  QcowTables(std::shared_ptr<const SectorStore> file, const QcowLayout& layout);

  // `cluster` counts clusters from the start of the disk, and lies within it.
  ClusterPlace locate(uint64_t cluster) const;

 private:
  static constexpr size_t PAGE_ENTRIES = 512;
  static constexpr size_t CACHED_PAGES = 8;

  struct Page {
    uint64_t offset = UINT64_MAX;  // in the file, of its first entry
    uint64_t entries = 0;
    uint64_t last_used = 0;
    std::array<uint8_t, PAGE_ENTRIES * 8> bytes{};
  };

  std::optional<uint64_t> l2_table_of(uint64_t l1_index) const;
  ClusterPlace place_of(uint64_t entry) const;
  // Entry `index` of the table of `entries` entries at `table_offset`, which
  // lies in the file; nullopt when it cannot be read.
  std::optional<uint64_t> entry(uint64_t table_offset, uint64_t entries, uint64_t index) const;
  const Page* page(uint64_t offset, uint64_t entries) const;

  std::shared_ptr<const SectorStore> file_;
  QcowLayout layout_;
  uint64_t cluster_bytes_;
  uint64_t l2_entries_;
  mutable std::array<Page, CACHED_PAGES> pages_{};
  mutable uint64_t uses_ = 0;
};

}  // namespace rs
