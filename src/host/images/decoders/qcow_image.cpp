#include "host/images/decoders/qcow_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "host/images/decoders/cluster_unpack.h"
#include "host/images/decoders/content_marks.h"
#include "host/images/decoders/decoded_store.h"
#include "host/images/decoders/qcow_tables.h"

namespace rs {

namespace {

constexpr size_t OLD_HEADER_BYTES = 48;   // version 1
constexpr size_t HEADER_BYTES = 72;       // version 2
constexpr size_t LONGER_HEADER_BYTES = 104;  // version 3, at least
constexpr size_t COMPRESSION_TYPE_AT = 104;
constexpr uint32_t SMALLEST_CLUSTER_BITS = 9;
constexpr uint32_t LARGEST_CLUSTER_BITS = 21;
constexpr uint32_t SMALLEST_OLD_L2_BITS = 6;
constexpr uint32_t LARGEST_OLD_L2_BITS = LARGEST_CLUSTER_BITS - 3;
// QEMU's own limit: an L1 table of 32 MiB.
constexpr uint64_t LARGEST_L1_ENTRIES = uint64_t{4} << 20;
constexpr uint64_t LARGEST_DISK_BYTES = uint64_t{1} << 56;

// The incompatible features of version 3 that a reader must know. The
// dirty and corrupt marks concern writers: the tables are checked as they
// are read anyway.
constexpr uint64_t DIRTY = 1 << 0;
constexpr uint64_t CORRUPT = 1 << 1;
constexpr uint64_t EXTERNAL_DATA = 1 << 2;
constexpr uint64_t COMPRESSION_TYPE = 1 << 3;
constexpr uint64_t EXTENDED_L2 = 1 << 4;
constexpr uint8_t DEFLATE = 0;
constexpr uint8_t ZSTD = 1;

constexpr uint64_t low_bits(uint32_t count) { return (uint64_t{1} << count) - 1; }

std::string backing_problem(uint64_t name_offset, uint32_t name_bytes) {
  if (name_offset == 0 || name_bytes == 0) return {};
  return "it holds only changes to a backing file, which is not read";
}

std::string cluster_bits_problem(uint32_t bits) {
  if (bits >= SMALLEST_CLUSTER_BITS && bits <= LARGEST_CLUSTER_BITS) return {};
  return "a damaged image: clusters of 2^" + std::to_string(bits) + " bytes";
}

// Whether the L1 table maps the whole disk and lies in the file.
std::string l1_problem(const QcowLayout& layout, uint64_t file_bytes) {
  if (layout.l1_entries > LARGEST_L1_ENTRIES) {
    return "a damaged image: an L1 table of " + std::to_string(layout.l1_entries) + " entries";
  }
  const uint32_t mapped_bits = layout.cluster_bits + layout.l2_bits;
  if ((layout.disk_bytes + low_bits(mapped_bits)) >> mapped_bits > layout.l1_entries) {
    return "a damaged image: its L1 table does not cover the disk";
  }
  if (layout.version != 1 && layout.l1_entries > 0 && layout.l1_offset % (uint64_t{1} << layout.cluster_bits) != 0) {
    return "a damaged image: its L1 table does not start a cluster";
  }
  if (layout.l1_offset > file_bytes || layout.l1_entries * 8 > file_bytes - layout.l1_offset) {
    return "a damaged image: its L1 table lies outside the file";
  }
  return {};
}

std::string disk_problem(uint64_t disk_bytes) {
  if (disk_bytes <= LARGEST_DISK_BYTES) return {};
  return "a damaged image: a disk of " + std::to_string(disk_bytes) + " bytes";
}

std::string old_layout(const SectorStore& file, QcowLayout& layout) {
  std::array<uint8_t, OLD_HEADER_BYTES> header{};
  if (!file.read(0, header)) return "a damaged image: its header is cut short";
  if (be32(&header[36]) != 0) return "it is encrypted";
  std::string problem = backing_problem(be64(&header[8]), be32(&header[16]));
  if (!problem.empty()) return problem;
  layout.version = 1;
  layout.disk_bytes = be64(&header[24]);
  layout.cluster_bits = header[32];
  layout.l2_bits = header[33];
  layout.l1_offset = be64(&header[40]);
  problem = cluster_bits_problem(layout.cluster_bits);
  if (!problem.empty()) return problem;
  if (layout.l2_bits < SMALLEST_OLD_L2_BITS || layout.l2_bits > LARGEST_OLD_L2_BITS) {
    return "a damaged image: L2 tables of 2^" + std::to_string(layout.l2_bits) + " entries";
  }
  problem = disk_problem(layout.disk_bytes);
  if (!problem.empty()) return problem;
  const uint32_t mapped_bits = layout.cluster_bits + layout.l2_bits;
  layout.l1_entries = (layout.disk_bytes + low_bits(mapped_bits)) >> mapped_bits;
  return l1_problem(layout, file.size());
}

// Version 3's features, and the compression its clusters use.
std::string feature_problem(const SectorStore& file, QcowLayout& layout) {
  std::array<uint8_t, LONGER_HEADER_BYTES> header{};
  if (!file.read(0, header)) return "a damaged image: its header is cut short";
  const uint64_t features = be64(&header[72]);
  const uint32_t header_bytes = be32(&header[100]);
  if (header_bytes < LONGER_HEADER_BYTES) return "a damaged image: a header of " + std::to_string(header_bytes) + " bytes";
  if ((features & EXTERNAL_DATA) != 0) return "its data lies in a file of its own, which is not read";
  if ((features & EXTENDED_L2) != 0) return "its clusters are split in subclusters, which are not read";
  const uint64_t unknown = features & ~(DIRTY | CORRUPT | EXTERNAL_DATA | COMPRESSION_TYPE | EXTENDED_L2);
  if (unknown != 0) {
    return "it uses a feature that is not read (incompatible feature bit " + std::to_string(std::countr_zero(unknown)) + ")";
  }
  if ((features & COMPRESSION_TYPE) == 0) return {};
  std::array<uint8_t, 1> type{};
  if (header_bytes <= COMPRESSION_TYPE_AT || !file.read(COMPRESSION_TYPE_AT, type)) {
    return "a damaged image: its header names no compression type";
  }
  if (type[0] != DEFLATE && type[0] != ZSTD) return "its clusters are compressed in an unknown way (type " + std::to_string(type[0]) + ")";
  layout.packing = type[0] == ZSTD ? ClusterPacking::zstd : ClusterPacking::deflate;
  return {};
}

std::string new_layout(const SectorStore& file, uint32_t version, QcowLayout& layout) {
  std::array<uint8_t, HEADER_BYTES> header{};
  if (!file.read(0, header)) return "a damaged image: its header is cut short";
  if (be32(&header[32]) != 0) return "it is encrypted";
  std::string problem = backing_problem(be64(&header[8]), be32(&header[16]));
  if (!problem.empty()) return problem;
  if (version >= 3) {
    problem = feature_problem(file, layout);
    if (!problem.empty()) return problem;
  }
  layout.version = version;
  layout.cluster_bits = be32(&header[20]);
  problem = cluster_bits_problem(layout.cluster_bits);
  if (!problem.empty()) return problem;
  layout.l2_bits = layout.cluster_bits - 3;
  layout.disk_bytes = be64(&header[24]);
  layout.l1_entries = be32(&header[36]);
  layout.l1_offset = be64(&header[40]);
  problem = disk_problem(layout.disk_bytes);
  if (!problem.empty()) return problem;
  return l1_problem(layout, file.size());
}

class QcowStore : public DecodedStore {
 public:
  QcowStore(const std::shared_ptr<ImageSource>& file, const QcowLayout& layout)
      : file_(file), layout_(layout), tables_(file, layout), cluster_bytes_(uint64_t{1} << layout.cluster_bits) {}

  uint64_t size() const override { return layout_.disk_bytes; }

  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override {
    return read_by_blocks(offset, into, cluster_bytes_, [this](uint64_t at, std::span<uint8_t> piece) {
      return read_in_cluster(at >> layout_.cluster_bits, at & (cluster_bytes_ - 1), piece);
    });
  }

 private:
  bool read_in_cluster(uint64_t cluster, uint64_t within, std::span<uint8_t> into) const {
    const ClusterPlace place = tables_.locate(cluster);
    switch (place.kind) {
      case ClusterPlace::Kind::zeros:
        std::fill(into.begin(), into.end(), 0);
        return true;
      case ClusterPlace::Kind::stored:
        return file_->read(place.offset + within, into);
      case ClusterPlace::Kind::packed:
        if (!unpack(place)) return false;
        std::copy_n(unpacked_.begin() + static_cast<std::ptrdiff_t>(within), into.size(), into.begin());
        return true;
      case ClusterPlace::Kind::damaged:
        break;
    }
    return false;
  }

  // The last compressed cluster read is kept, as reads come a sector or a
  // page at a time.
  bool unpack(const ClusterPlace& place) const {
    if (place.offset == unpacked_offset_ && place.length == unpacked_length_) return true;
    unpacked_.resize(cluster_bytes_);
    unpacked_offset_ = UINT64_MAX;
    if (!cluster_unpack(*file_, place.offset, place.length, layout_.packing, unpacked_)) return false;
    unpacked_offset_ = place.offset;
    unpacked_length_ = place.length;
    return true;
  }

  std::shared_ptr<ImageSource> file_;
  QcowLayout layout_;
  QcowTables tables_;
  uint64_t cluster_bytes_;
  mutable std::vector<uint8_t> unpacked_;
  mutable uint64_t unpacked_offset_ = UINT64_MAX;
  mutable uint64_t unpacked_length_ = 0;
};

}  // namespace

bool qcow_recognised(const SectorStore& file) { return holds_at(file, 0, "QFI\xFB"); }

std::shared_ptr<SectorStore> open_qcow_image(const std::shared_ptr<ImageSource>& source, std::string& error) {
  std::array<uint8_t, 8> start{};
  if (!source->read(0, start)) {
    error = "a damaged image: its header is cut short";
    return nullptr;
  }
  const uint32_t version = be32(&start[4]);
  if (version < 1 || version > 3) {
    error = "a qcow image of version " + std::to_string(version) + ", which is not read";
    return nullptr;
  }
  QcowLayout layout;
  error = version == 1 ? old_layout(*source, layout) : new_layout(*source, version, layout);
  if (!error.empty()) return nullptr;
  return std::make_shared<QcowStore>(source, layout);
}

}  // namespace rs
