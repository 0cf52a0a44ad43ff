#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/fat/fat_layout.h"
#include "platform/storage/sector_store.h"

namespace rs {

// How a walk along a cluster chain ended.
enum class ChainEnd {
  end_mark,  // the last cluster holds an end-of-chain mark
  damaged,   // a link that is free, bad, outside the clusters, or back into the chain
  limit,     // the walk took as many clusters as it was allowed
};

struct Chain {
  std::vector<uint32_t> clusters;
  ChainEnd end = ChainEnd::end_mark;
};

// The file allocation table of the first copy (or FAT32's active one), read
// in pieces as they are needed: at most PIECES_KEPT unchanged pieces are held
// at a time, so that a table of any size takes little memory. Load reads
// only as far as the first sector it can; the whole table is read once, a
// piece after another, only when something asks for its free count (a
// change), or whether every sector of it can be read where the store cannot
// tell without reading, so that a scan reads only the pieces its chains lie
// in. A piece that cannot be read is read again a sector at a time, each
// sector that cannot be read there from the next copy that holds it; the
// entries of a sector that no copy holds are unknown (they read as end
// marks, which no chain goes on through), and a table with unknown entries
// is never written. Every change is held until flush() writes it to all
// copies (to the active one alone when FAT32's mirroring is off), sector by
// sector, only where it changed. FAT32's FSInfo sector, when it has a valid
// one, is kept to the table: its free count and next free cluster are marked
// unknown before the copies change and set to what the table holds after.
class FatTable {
 public:
  static constexpr size_t PIECE_BYTES = 16384;
  static constexpr size_t PIECES_KEPT = 64;

  // Reads the table; nothing when no sector of it can be read.
  static std::optional<FatTable> load(const SectorStore& image, uint64_t volume_offset, const FatLayout& layout);

  // Every sector of the table can be read, from one copy or another (a
  // store that knows so is taken at its word).
  bool whole() const;

  uint32_t clusters() const { return clusters_; }
  bool in_range(uint32_t cluster) const { return cluster >= 2 && cluster < clusters_ + 2; }

  // The entry of a cluster (FAT32's low 28 bits); a cluster outside the
  // table reads as a bad one.
  uint32_t get(uint32_t cluster) const;
  // FAT32 keeps the top four bits of the entry as they were.
  void set(uint32_t cluster, uint32_t value);
  bool is_end(uint32_t value) const { return value > bad_mark(); }
  uint32_t end_mark() const { return bits_ == 32 ? 0x0FFFFFFFu : bits_ == 16 ? 0xFFFFu : 0xFFFu; }
  uint32_t bad_mark() const { return bits_ == 32 ? 0x0FFFFFF7u : bits_ == 16 ? 0xFFF7u : 0xFF7u; }

  uint32_t free_count() const;
  // The lowest free cluster, or nothing on a full disk.
  std::optional<uint32_t> lowest_free();

  // Follows the chain that starts at `first`, taking at most `limit` clusters.
  // A chain that starts at cluster 0 is empty.
  Chain follow(uint32_t first, uint32_t limit) const;

  // True when a cluster outside `chain` links into it: another chain runs
  // into these clusters (they are cross-linked).
  bool entered_from_outside(const std::vector<uint32_t>& chain) const;

  // Writes the changed sectors to every copy, one copy after the other, each
  // flushed to the medium before the next is written (FSInfo's marks before
  // and after them, each flushed too); false when the image refused.
  [[nodiscard]] bool flush(SectorStore& image);

  // Pieces of the table held now, changed or not.
  size_t pieces_held() const { return pieces_.size(); }

  // Pieces not held are read from now on from another store over the same
  // bytes; the store must live as long as the table does.
  void read_from(const SectorStore& image) { image_ = &image; }

 private:
  struct Piece {
    std::vector<uint8_t> bytes;
    std::vector<bool> dirty;  // by sector of the piece
    uint64_t used = 0;
  };

  FatTable(const FatLayout& layout, uint64_t volume_offset, const SectorStore& image, uint64_t table_bytes,
           std::optional<uint64_t> info_offset);

  size_t entry_at(uint32_t cluster) const;
  // The piece holding byte `at` of the table.
  Piece* piece(size_t at) const;
  // A piece the image cannot read whole, read a sector at a time.
  void read_by_sector(size_t start, Piece& loaded) const;
  uint8_t byte(size_t at) const;
  void put_byte(size_t at, uint8_t value);
  // Reads pieces in order until one holds a sector that can be read.
  bool any_sector_known() const;
  // Reads the whole table once, counting its free clusters.
  void survey() const;
  [[nodiscard]] bool write_info(SectorStore& image, uint32_t free_count, uint32_t next_free);

  uint64_t volume_offset_;
  uint64_t fat_offset_;
  uint64_t fat_bytes_;
  uint8_t first_copy_;
  uint8_t copies_;
  uint32_t sector_bytes_;
  uint32_t clusters_;
  uint8_t bits_;  // 12, 16 or 32 per entry
  std::optional<uint64_t> info_offset_;  // of FSInfo's free count in the image
  const SectorStore* image_;
  uint64_t table_bytes_;
  mutable std::map<size_t, Piece> pieces_;  // by the piece's first byte in the table
  mutable std::vector<bool> unknown_;       // by sector of the table: no copy holds it
  mutable uint64_t clock_ = 0;
  mutable bool surveyed_ = false;
  mutable uint32_t free_count_ = 0;  // once surveyed
  uint32_t free_hint_ = 2;
};

}  // namespace rs
