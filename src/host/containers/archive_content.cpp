#include "host/containers/archive_content.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/containers/content_tree.h"
#include "host/containers/packed_stream.h"
#include "host/spill/sorted_store.h"
#include "host/spill/spool.h"
#include "host/containers/unix_stamp.h"
#include "platform/fat/fat_entry.h"

namespace rs {

namespace {

constexpr size_t READ_BLOCK = 16 * 1024;

// The archive's bytes for libarchive, from a store, a block at a time. Data
// stored as it is comes back from libarchive as a pointer into the block
// last read, which tells where in the archive it lies. A file packed by a
// packing of our own reading is handed to libarchive unpacked, and none of
// its bytes lie in it as they are.
struct Source {
  std::shared_ptr<SectorStore> store;
  std::unique_ptr<PackedStream> packed;
  ExpansionBudget* budget = nullptr;  // what unpacked bytes skipped unread cost
  size_t unpacked_ahead = 0;          // unpacked bytes in the block not yet handed out
  uint64_t position = 0;
  // Allocated once and not resized, so the pointers libarchive holds into it can be compared with
  // its address.
  std::vector<uint8_t> block = std::vector<uint8_t>(READ_BLOCK);
  // Where the current block began. It differs from `position`, which is the next byte to read and
  // also moves on a skip or a seek.
  uint64_t block_start = 0;
  size_t block_used = 0;

  // Where bytes that libarchive hands out lie in the archive, when they lie
  // in the block as read.
  std::optional<uint64_t> offset_of(const void* bytes, size_t size) const {
    if (packed) return std::nullopt;
    const auto at = reinterpret_cast<std::uintptr_t>(bytes);
    const auto start = reinterpret_cast<std::uintptr_t>(block.data());
    if (at < start || at - start > block_used || size > block_used - (at - start)) return std::nullopt;
    return block_start + (at - start);
  }
};

la_ssize_t source_read(archive* a, void* data, const void** bytes) {
  auto& source = *static_cast<Source*>(data);
  if (source.packed) {
    *bytes = source.block.data();
    const size_t ahead = std::exchange(source.unpacked_ahead, 0);
    return static_cast<la_ssize_t>(ahead > 0 ? ahead : source.packed->read(source.block));
  }
  const uint64_t left = source.store->size() - std::min(source.position, source.store->size());
  const auto n = static_cast<size_t>(std::min<uint64_t>(left, source.block.size()));
  source.block_used = 0;
  if (!source.store->read(source.position, std::span(source.block).first(n))) {
    archive_set_error(a, EIO, "the container cannot be read");
    return -1;
  }
  source.block_start = source.position;
  source.block_used = n;
  source.position += n;
  *bytes = source.block.data();
  return static_cast<la_ssize_t>(n);
}

la_int64_t source_skip(archive*, void* data, la_int64_t request) {
  auto& source = *static_cast<Source*>(data);
  if (source.packed) {
    // Unpacked and let go, as passed over.
    la_int64_t skipped = 0;
    while (skipped < request) {
      const auto want = static_cast<size_t>(std::min<la_int64_t>(request - skipped, READ_BLOCK));
      const size_t n = source.packed->read(std::span(source.block).first(want));
      if (n == 0) break;
      if (!source.budget->pass(n)) return ARCHIVE_FATAL;
      skipped += static_cast<la_int64_t>(n);
    }
    return skipped;
  }
  const uint64_t left = source.store->size() - std::min(source.position, source.store->size());
  const uint64_t n = std::min<uint64_t>(left, request > 0 ? static_cast<uint64_t>(request) : 0);
  source.position += n;
  return static_cast<la_int64_t>(n);
}

la_int64_t source_seek(archive*, void* data, la_int64_t offset, int whence) {
  auto& source = *static_cast<Source*>(data);
  const auto size = static_cast<la_int64_t>(source.store->size());
  const la_int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<la_int64_t>(source.position) : size;
  // A target before the start or past the end is refused; the end itself is allowed. In a store of
  // 1000 bytes, SEEK_END with -22 gives 978.
  if (offset < -from || from + offset > size) return ARCHIVE_FATAL;
  source.position = static_cast<uint64_t>(from + offset);
  return static_cast<la_int64_t>(source.position);
}

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

// The formats and compressions read; none of them runs another program.
ArchivePtr new_reader() {
  ArchivePtr reader(archive_read_new(), archive_read_free);
  archive* a = reader.get();
  for (auto support : {archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
                       archive_read_support_filter_compress, archive_read_support_filter_xz,
                       archive_read_support_filter_lzma, archive_read_support_filter_lzip,
                       archive_read_support_filter_zstd, archive_read_support_filter_lz4,
                       archive_read_support_format_zip, archive_read_support_format_7zip,
                       archive_read_support_format_rar, archive_read_support_format_rar5,
                       archive_read_support_format_lha, archive_read_support_format_cab,
                       archive_read_support_format_iso9660, archive_read_support_format_tar,
                       archive_read_support_format_cpio, archive_read_support_format_raw}) {
    // The raw format bids lowest in libarchive, so it gets only data that none of the others
    // recognises.
    support(a);
  }
  return reader;
}

// The one file of a compressed file is named after it, without the
// compression's extension ("README.GZ" holds "README").
std::string compressed_content_name(const std::string& file_name) {
  // Only the last extension goes: "A.TAR.GZ" gives "A.TAR". A name without a dot stays whole, and
  // ".GZ", which would leave nothing, becomes "DATA".
  const size_t dot = file_name.rfind('.');
  const std::string base = dot == std::string::npos ? file_name : file_name.substr(0, dot);
  return base.empty() ? "DATA" : base;
}

// The first bytes of an entry read so far, as a file of the size the archive
// gives the entry: a read past them fails.
class EntryStart : public SectorStore {
 public:
  EntryStart(std::shared_ptr<SectorStore> read, uint64_t size) : read_(std::move(read)), size_(size) {}

  uint64_t size() const override { return size_; }
  bool writable() const override { return false; }
  bool read(uint64_t offset, std::span<uint8_t> into) const override {
    return contains(offset, into.size()) && read_->read(offset, into);
  }
  bool write(uint64_t, std::span<const uint8_t>) override { return false; }

 private:
  std::shared_ptr<SectorStore> read_;
  uint64_t size_;
};

class ArchivePass {
 public:
  ArchivePass(std::shared_ptr<SectorStore> file, ExpansionBudget& budget, DiskImageDecoders decoders, bool unpack,
              const std::vector<bool>& not_read)
      : budget_(budget), decoders_(decoders), not_read_(not_read), spool_(std::make_shared<Spool>()) {
    if (unpack) source_.packed = open_packed_stream(file);
    source_.store = std::move(file);
    source_.budget = &budget_;
  }

  // A packed file whose archive ended before the stream did is read to its
  // end, as passed over, to know that the stream is whole.
  OpenedContainer run(const std::string& file_name) {
    OpenedContainer result = read_entries(file_name);
    if (!source_.packed || result.read != ContainerRead::whole) return result;
    for (size_t n = 0; (n = source_.packed->read(source_.block)) > 0;) {
      if (!budget_.pass(n)) return result;
    }
    if (source_.packed->damaged()) result.read = ContainerRead::damaged;
    return result;
  }

 private:
  OpenedContainer read_entries(const std::string& file_name) {
    if (source_.packed) {
      // A packed file of nothing holds one empty file, which libarchive
      // would not find; one whose first bytes do not unpack, although they
      // look packed, is left to libarchive to tell (a tar whose first name
      // starts as a packing's mark).
      source_.unpacked_ahead = source_.packed->read(source_.block);
      if (source_.unpacked_ahead == 0 && !source_.packed->damaged()) return empty_file(file_name);
      if (source_.unpacked_ahead == 0) source_.packed.reset();
    }
    ArchivePtr reader = new_reader();
    archive* a = reader.get();
    if (!source_.packed) archive_read_set_seek_callback(a, source_seek);
    OpenedContainer result;
    if (archive_read_open2(a, &source_, nullptr, source_read, source_skip, nullptr) != ARCHIVE_OK) {
      result.read = ContainerRead::damaged;
      return result;
    }
    bool any = false;
    for (;;) {
      archive_entry* entry = nullptr;
      const int header = archive_read_next_header(a, &entry);
      if (header == ARCHIVE_EOF) break;
      if (header < ARCHIVE_WARN) {
        result.read = ContainerRead::damaged;
        break;
      }
      // Without a compression, what the raw reader takes is no archive.
      const bool raw = archive_format(a) == ARCHIVE_FORMAT_RAW;
      if (raw && !source_.packed && archive_filter_count(a) < 2) {
        result.read = ContainerRead::damaged;
        break;
      }
      any = true;
      const auto read = add_entry(a, entry, raw ? compressed_content_name(file_name) : std::string());
      if (read != ContainerRead::whole) {
        result.read = read;
        break;
      }
    }
    if (!any) return result;
    tree_.finish();
    result.drive = make_content_drive(std::move(tree_), source_.store, spool_);
    return result;
  }

  OpenedContainer empty_file(const std::string& file_name) {
    const std::vector<std::string> names = content_path_names(compressed_content_name(file_name));
    tree_.node(tree_.add_file(0, names.empty() ? "DATA" : names.back())).kept = true;
    tree_.finish();
    OpenedContainer result;
    result.drive = make_content_drive(std::move(tree_), source_.store, spool_);
    return result;
  }

  ContainerRead add_entry(archive* a, archive_entry* entry, const std::string& raw_name) {
    const size_t order = entries_++;
    const char* path = archive_entry_pathname(entry);
    if (!path) path = archive_entry_pathname_utf8(entry);
    std::vector<std::string> names = content_path_names(raw_name.empty() ? (path ? path : "") : raw_name);
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      const size_t folder = tree_.folder(names);
      stamp(tree_.node(folder), entry);
      return ContainerRead::whole;
    }
    const char* link = archive_entry_hardlink(entry);
    if ((type != AE_IFREG && !link) || names.empty()) return ContainerRead::whole;
    const std::string leaf = names.back();
    names.pop_back();
    const std::string whole_path = joined(names, leaf);
    const size_t index = tree_.add_file(tree_.folder(names), leaf);
    ContentNode& node = tree_.node(index);
    stamp(node, entry);
    const mode_t mode = archive_entry_perm(entry);
    if ((mode & 0222) == 0) node.attributes |= ATTR_READ_ONLY;
    if (link) {
      copy_link(node, link);
      files_.put(whole_path, content_node_bytes(node));
      return ContainerRead::whole;
    }
    const bool method_not_read = order < not_read_.size() && not_read_[order];
    if (archive_entry_is_encrypted(entry) || method_not_read) {
      node.encrypted = !method_not_read;
      node.unsupported_method = method_not_read;
      node.size = archive_entry_size_is_set(entry) ? clamp_size(archive_entry_size(entry)) : 0;
      files_.put(whole_path, content_node_bytes(node));
      return ContainerRead::whole;
    }
    const ContainerRead read = read_content(a, entry, index);
    files_.put(whole_path, content_node_bytes(tree_.node(index)));
    return read;
  }

  // Sizes are held in 32 bits: -5 becomes 0, and 5 GiB becomes 4294967295.
  static uint32_t clamp_size(la_int64_t size) {
    return static_cast<uint32_t>(std::clamp<la_int64_t>(size, 0, UINT32_MAX));
  }

  static std::string joined(const std::vector<std::string>& folders, const std::string& leaf) {
    std::string path;
    for (const auto& name : folders) path.append(name).append("/");
    return path + leaf;
  }

  void copy_link(ContentNode& node, const char* target) {
    const std::vector<std::string> names = content_path_names(target);
    if (names.empty()) return;
    std::string bytes;
    ContentNode original;
    if (!files_.get(joined({names.begin(), names.end() - 1}, names.back()), bytes) ||
        !content_node_from(bytes, original)) {
      return;
    }
    node.size = original.size;
    node.pieces = original.pieces;
    node.kept = original.kept;
    node.encrypted = original.encrypted;
  }

  static void stamp(ContentNode& node, archive_entry* entry) {
    if (!archive_entry_mtime_is_set(entry)) return;
    const FatStamp when = dos_stamp_of(archive_entry_mtime(entry));
    node.time = when.time;
    node.date = when.date;
  }

  // What an entry's bytes cost: until it is known whether the entry is kept,
  // nothing yet (that is at most what a file the walk loads may hold); then
  // those of an entry kept count against the limit, those of one read
  // through and let go only as passed over.
  struct EntryCost {
    ExpansionBudget& budget;
    uint64_t pending = 0;
    std::optional<bool> kept;

    [[nodiscard]] bool add(uint64_t n) {
      if (kept) return charge(n);
      pending += n;
      return true;
    }
    [[nodiscard]] bool settle(bool keep) {
      kept = keep;
      return charge(std::exchange(pending, 0));
    }
    [[nodiscard]] bool charge(uint64_t n) const { return *kept ? budget.take(n) : budget.pass(n); }
  };

  // The entry's bytes are kept while it may be loaded, and on when its first
  // bytes show it is a container; the rest is read and let go. Bytes stored
  // as they are stay where they lie in the archive; others go to the spool.
  ContainerRead read_content(archive* a, archive_entry* entry, size_t index) {
    const uint64_t spooled = spool_->size();
    const bool size_known = archive_entry_size_is_set(entry) != 0;
    const uint64_t declared = size_known ? static_cast<uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry))) : 0;
    tree_.node(index).size = clamp_size(static_cast<la_int64_t>(declared));
    std::vector<ContentPiece> pieces;
    bool keeping = true;
    bool decided = false;
    uint64_t total = 0;
    EntryCost cost{budget_, 0, std::nullopt};
    const auto cut_short = [&] {
      spool_->truncate(spooled);
      return ContainerRead::cut_short;
    };
    for (;;) {
      const void* bytes = nullptr;
      size_t size = 0;
      la_int64_t at = 0;
      const int status = archive_read_data_block(a, &bytes, &size, &at);
      if (status == ARCHIVE_EOF) break;
      const uint64_t hole = at > 0 && static_cast<uint64_t>(at) > total ? static_cast<uint64_t>(at) - total : 0;
      if (status < ARCHIVE_WARN || (hole > 0 && keeping && !keep_zeros(pieces, hole))) {
        spool_->truncate(spooled);
        return ContainerRead::damaged;
      }
      total += hole + size;
      if (!cost.add(hole + size)) return cut_short();
      if (keeping && !keep(pieces, bytes, size)) return cut_short();
      if (total == size && size < declared && stored_in_one_piece(a, entry, pieces)) {
        // The rest lies right after the first block: it is skipped, not
        // read, and costs nothing unless the entry is kept.
        pieces.back().length = declared;
        total = declared;
        if (archive_read_data_skip(a) < ARCHIVE_WARN) return ContainerRead::damaged;
        if (total > ENTRY_LOAD_LIMIT) decided = decide(pieces, declared, spooled, keeping);
        if (!cost.settle(keeping) || (keeping && !budget_.take(declared - size))) return cut_short();
        break;
      }
      if (keeping && !decided && total > ENTRY_LOAD_LIMIT) {
        decided = decide(pieces, std::max(declared, total), spooled, keeping);
        if (!cost.settle(keeping)) return cut_short();
      }
    }
    const bool kept = keeping && total <= UINT32_MAX && (!size_known || total == declared);
    if (!cost.kept && !cost.settle(kept)) return cut_short();
    ContentNode& node = tree_.node(index);
    node.size = clamp_size(static_cast<la_int64_t>(total));
    node.kept = kept;
    if (node.kept) {
      node.pieces = std::move(pieces);
    } else {
      spool_->truncate(spooled);
    }
    return ContainerRead::whole;
  }

  // An entry larger than the file image can load is kept only when it is a
  // container itself.
  bool decide(std::vector<ContentPiece>& pieces, uint64_t size, uint64_t spooled, bool& keeping) {
    const std::shared_ptr<SectorStore> head = std::make_shared<EntryStart>(pieces_store(pieces, source_.store, spool_), size);
    if (!container_format(head, decoders_)) {
      keeping = false;
      pieces.clear();
      spool_->truncate(spooled);
    }
    return true;
  }

  // Formats that store a file's bytes in one stretch as they are: an entry
  // whose first block lies in the archive as read goes on from there.
  bool stored_in_one_piece(archive* a, archive_entry* entry, const std::vector<ContentPiece>& pieces) const {
    // The mask drops the variant, so that ustar and pax archives both compare as tar.
    const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
    const bool one_stretch = format == ARCHIVE_FORMAT_ISO9660 || format == ARCHIVE_FORMAT_TAR ||
                             format == ARCHIVE_FORMAT_CPIO || format == ARCHIVE_FORMAT_ZIP;
    // A deflated ZIP entry comes out of a buffer of libarchive's own, so its piece lies in the
    // spool and fails the in_container test. The last condition refuses a declared size that would
    // run past the end of the container.
    return one_stretch && archive_filter_count(a) < 2 && archive_entry_sparse_count(entry) == 0 &&
           pieces.size() == 1 && pieces[0].in_container &&
           pieces[0].offset + (archive_entry_size(entry)) <= source_.store->size();
  }

  // Neighbours are joined only within the same store, as offsets into the two have nothing to do
  // with each other. A piece at 1000 of length 500, followed by one at 1500 of length 500, becomes
  // one of length 1000.
  static void add_piece(std::vector<ContentPiece>& pieces, ContentPiece piece) {
    if (!pieces.empty() && pieces.back().in_container == piece.in_container &&
        pieces.back().offset + pieces.back().length == piece.offset) {
      pieces.back().length += piece.length;
    } else {
      pieces.push_back(piece);
    }
  }

  bool keep(std::vector<ContentPiece>& pieces, const void* bytes, size_t size) {
    if (size == 0) return true;
    // libarchive's pointer holds only until its next read, so the bytes are either located in the
    // container now or copied to the spool.
    if (const auto offset = source_.offset_of(bytes, size)) {
      add_piece(pieces, {true, *offset, size});
      return true;
    }
    const uint64_t at = spool_->size();
    if (!spool_->append({static_cast<const uint8_t*>(bytes), size})) return false;
    add_piece(pieces, {false, at, size});
    return true;
  }

  // A hole of a sparse entry reads as zeros.
  bool keep_zeros(std::vector<ContentPiece>& pieces, uint64_t count) {
    // One block of zeros at most, used repeatedly: a hole of 40000 goes in as 16384, 16384 and
    // 7232. The buffer is not the source's block, so the zeros land in the spool.
    const std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(count, READ_BLOCK)));
    for (uint64_t left = count; left > 0;) {
      const auto n = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
      if (!keep(pieces, zeros.data(), n)) return false;
      left -= n;
    }
    return true;
  }

  ExpansionBudget& budget_;
  DiskImageDecoders decoders_;
  std::vector<bool> not_read_;
  size_t entries_ = 0;
  std::shared_ptr<Spool> spool_;
  ContentTree tree_;
  SortedStore files_;  // every file's node by its whole path, for hard links
  Source source_;
};

}  // namespace

OpenedContainer read_archive(const ContainerSource& source, const std::vector<bool>& not_read) {
  return ArchivePass(source.file, source.budget, source.decoders, false, not_read).run(source.name);
}

ContainerContent open_archive(const ContainerSource& source) { return {read_archive(source), DosError::none, {}}; }

ContainerContent open_packed_archive(const ContainerSource& source) {
  return {ArchivePass(source.file, source.budget, source.decoders, true, {}).run(source.name), DosError::none, {}};
}

}  // namespace rs
