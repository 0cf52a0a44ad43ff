#include "host/containers/zip_directory.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>

#include "host/containers/archive_content.h"
#include "host/containers/content_tree.h"
#include "host/containers/expanded_store.h"
#include "host/containers/methods/zip_methods.h"
#include "host/spill/spool.h"

namespace rs {

namespace {

constexpr uint32_t END_SIGNATURE = 0x06054B50;
constexpr uint32_t ZIP64_END_SIGNATURE = 0x06064B50;
constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064B50;
constexpr uint32_t ENTRY_SIGNATURE = 0x02014B50;
constexpr size_t END_BYTES = 22;
constexpr size_t ZIP64_END_BYTES = 56;
constexpr size_t ZIP64_LOCATOR_BYTES = 20;
constexpr size_t ENTRY_BYTES = 46;
constexpr size_t LONGEST_COMMENT = 65535;
constexpr uint16_t ENCRYPTED_FLAG = 0x0001;
constexpr uint16_t ZIP64_EXTRA = 0x0001;
constexpr uint32_t ZIP64_MARK = 0xFFFFFFFF;
constexpr uint16_t ZIP64_COUNT_MARK = 0xFFFF;
constexpr size_t EXPAND_BLOCK = 64 * 1024;
// A local header's fixed part, a usual extra field and a data descriptor.
constexpr size_t LOCAL_HEADER_ALLOWANCE = 30 + 256 + 16;
// The directory is read this much at a time; one entry when a member is
// opened, a little more than its fixed part.
constexpr size_t DIRECTORY_BLOCK = 64 * 1024;
constexpr size_t ENTRY_BLOCK = 512;

// A member of a ZIP as its central directory lists it.
struct ZipMember {
  std::string name;
  uint64_t header_offset = 0;  // of its local header
  uint64_t size = 0;
  uint16_t time = 0;  // DOS packed time and date
  uint16_t date = 0;
  uint8_t attributes = 0;  // DOS bits, from a system that keeps them
  bool directory = false;
  bool encrypted = false;
  uint16_t method = 0;  // how it is packed
  uint16_t flags = 0;   // the general purpose bits
  uint32_t crc = 0;
  uint64_t packed_size = 0;
};

// Systems of "version made by" whose entries keep DOS attribute bits.
bool keeps_dos_bits(uint8_t system) { return system == 0 || system == 6 || system == 11 || system == 14; }

uint16_t word_at(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t dword_at(std::span<const uint8_t> b, size_t at) {
  return word_at(b, at) | (static_cast<uint32_t>(word_at(b, at + 2)) << 16);
}
uint64_t qword_at(std::span<const uint8_t> b, size_t at) {
  return dword_at(b, at) | (static_cast<uint64_t>(dword_at(b, at + 4)) << 32);
}

// A file read a block at a time, for what is read in order in small pieces.
class BlockReader {
 public:
  BlockReader(const SectorStore& file, size_t block) : file_(file), block_bytes_(block) {}

  // The n bytes at `at`, good until the next call; nothing where the file
  // does not hold them all.
  std::optional<std::span<const uint8_t>> bytes(uint64_t at, size_t n) {
    if (at < start_ || at + n > start_ + block_.size()) {
      if (at > file_.size() || n > file_.size() - at) return std::nullopt;
      block_.resize(static_cast<size_t>(std::min<uint64_t>(std::max(n, block_bytes_), file_.size() - at)));
      start_ = at;
      if (!file_.read(at, block_)) {
        block_.clear();
        return std::nullopt;
      }
    }
    return std::span<const uint8_t>(block_).subspan(static_cast<size_t>(at - start_), n);
  }

 private:
  const SectorStore& file_;
  size_t block_bytes_;
  std::vector<uint8_t> block_;
  uint64_t start_ = 0;
};

struct EndRecord {
  uint64_t entries = 0;
  uint64_t directory_size = 0;
  uint64_t directory_at = 0;  // where the directory lies in the file
  uint64_t shift = 0;         // what the offsets it gives are short of where things lie
  bool volume_part = false;
};

// Where the directory lies when it ends at `end_at`: right before the
// record that gives its size and offset. A program in front of a ZIP whose
// offsets were never set right for it shifts everything by its own size:
// the offsets are short by that much.
bool place_directory(EndRecord& end, uint64_t offset, uint64_t end_at) {
  if (end.directory_size > end_at || offset > end_at - end.directory_size) return false;
  end.shift = end_at - end.directory_size - offset;
  end.directory_at = end_at - end.directory_size;
  return true;
}

// ZIP64's end record, which the locator right before the plain end record
// at `end_at` names; it lies right before the locator, where a program in
// front of the ZIP may have moved it from the offset the locator gives.
std::optional<EndRecord> zip64_end_record(const SectorStore& file, uint64_t end_at) {
  if (end_at < ZIP64_LOCATOR_BYTES + ZIP64_END_BYTES) return std::nullopt;
  std::array<uint8_t, ZIP64_END_BYTES + ZIP64_LOCATOR_BYTES> tail{};
  const uint64_t record_at = end_at - tail.size();
  if (!file.read(record_at, tail)) return std::nullopt;
  const std::span<const uint8_t> record(tail.data(), ZIP64_END_BYTES);
  const std::span<const uint8_t> locator(tail.data() + ZIP64_END_BYTES, ZIP64_LOCATOR_BYTES);
  if (dword_at(locator, 0) != ZIP64_LOCATOR_SIGNATURE || dword_at(record, 0) != ZIP64_END_SIGNATURE) {
    return std::nullopt;
  }
  EndRecord end;
  if (dword_at(locator, 4) != 0 || dword_at(locator, 16) > 1 || dword_at(record, 16) != 0 ||
      dword_at(record, 20) != 0) {
    end.volume_part = true;
    return end;
  }
  end.entries = qword_at(record, 32);
  end.directory_size = qword_at(record, 40);
  if (end.entries != qword_at(record, 24) || !place_directory(end, qword_at(record, 48), record_at)) {
    return std::nullopt;
  }
  return end;
}

// The end record of a plain ZIP at `at` in `tail`, the file's last bytes from
// `tail_at` on; ZIP64's where its fields say so.
std::optional<EndRecord> end_record_at(const SectorStore& file, std::span<const uint8_t> tail, size_t at,
                                       uint64_t tail_at) {
  EndRecord end{word_at(tail, at + 10), dword_at(tail, at + 12), 0, 0, false};
  const uint32_t offset = dword_at(tail, at + 16);
  const uint64_t end_at = tail_at + at;
  if (end.entries == ZIP64_COUNT_MARK || end.directory_size == ZIP64_MARK || offset == ZIP64_MARK) {
    if (auto zip64 = zip64_end_record(file, end_at)) return zip64;
  }
  if (word_at(tail, at + 4) != 0 || word_at(tail, at + 6) != 0) {
    end.volume_part = true;
    return end;
  }
  if (end.entries != word_at(tail, at + 8) || end.entries == ZIP64_COUNT_MARK || offset == ZIP64_MARK ||
      !place_directory(end, offset, end_at)) {
    return std::nullopt;
  }
  return end;
}

std::optional<EndRecord> end_record(const SectorStore& file, size_t longest_comment) {
  const uint64_t size = file.size();
  if (size < END_BYTES) return std::nullopt;
  const uint64_t tail_size = std::min<uint64_t>(size, END_BYTES + longest_comment);
  std::vector<uint8_t> tail(static_cast<size_t>(tail_size));
  if (!file.read(size - tail_size, tail)) return std::nullopt;
  for (size_t at = tail.size() - END_BYTES + 1; at-- > 0;) {
    if (dword_at(tail, at) != END_SIGNATURE) continue;
    if (at + END_BYTES + word_at(tail, at + 20) != tail.size()) continue;
    return end_record_at(file, tail, at, size - tail_size);
  }
  return std::nullopt;
}

// ZIP64's sizes and offset of an entry whose own fields are marked, in its
// extra field, in the order the fields come in the entry.
bool take_zip64_fields(std::span<const uint8_t> extra, ZipMember& member, uint64_t& header_offset) {
  for (size_t at = 0; at + 4 <= extra.size();) {
    const uint16_t id = word_at(extra, at);
    const size_t length = word_at(extra, at + 2);
    if (at + 4 + length > extra.size()) break;
    if (id == ZIP64_EXTRA) {
      const std::span<const uint8_t> fields = extra.subspan(at + 4, length);
      size_t next = 0;
      for (uint64_t* field : {&member.size, &member.packed_size, &header_offset}) {
        if (*field != ZIP64_MARK) continue;
        if (next + 8 > fields.size()) return false;
        *field = qword_at(fields, next);
        next += 8;
      }
      return true;
    }
    at += 4 + length;
  }
  return member.size != ZIP64_MARK && member.packed_size != ZIP64_MARK && header_offset != ZIP64_MARK;
}

// The directory's entry at `at`, and where the next one begins; false where
// there is no entry, or one that does not fit the directory.
bool read_entry(BlockReader& reader, const EndRecord& end, uint64_t at, ZipMember& member, uint64_t& next) {
  const uint64_t directory_end = end.directory_at + end.directory_size;
  if (at < end.directory_at || at + ENTRY_BYTES > directory_end) return false;
  const auto fixed = reader.bytes(at, ENTRY_BYTES);
  if (!fixed || dword_at(*fixed, 0) != ENTRY_SIGNATURE) return false;
  const std::span<const uint8_t> e = *fixed;
  const size_t name_length = word_at(e, 28);
  const size_t extra_length = word_at(e, 30);
  const size_t after = ENTRY_BYTES + name_length + extra_length + word_at(e, 32);
  if (at + after > directory_end) return false;
  member = ZipMember{};
  member.flags = word_at(e, 8);
  member.method = word_at(e, 10);
  member.time = word_at(e, 12);
  member.date = word_at(e, 14);
  member.crc = dword_at(e, 16);
  member.packed_size = dword_at(e, 20);
  member.size = dword_at(e, 24);
  uint64_t header_offset = dword_at(e, 42);
  const uint32_t external = dword_at(e, 38);
  const uint8_t system = e[5];
  const auto variable = reader.bytes(at + ENTRY_BYTES, name_length + extra_length);
  if (!variable) return false;
  member.name.assign(reinterpret_cast<const char*>(variable->data()), name_length);
  if (!take_zip64_fields(variable->subspan(name_length), member, header_offset)) return false;
  member.header_offset = header_offset + end.shift;
  if (member.header_offset >= end.directory_at) return false;
  member.encrypted = (member.flags & ENCRYPTED_FLAG) != 0;
  member.directory = member.name.ends_with('/') || member.name.ends_with('\\') ||
                     (keeps_dos_bits(system) && (external & ATTR_DIRECTORY));
  if (keeps_dos_bits(system)) {
    member.attributes = static_cast<uint8_t>(external & (ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM));
  } else if (system == 3 && (external >> 16) != 0 && ((external >> 16) & 0222) == 0) {
    member.attributes = ATTR_READ_ONLY;
  }
  next = at + after;
  return true;
}

// The methods libarchive's ZIP reading expands: stored, deflated, bzip2,
// LZMA, xz and PPMd.
constexpr uint16_t LIBARCHIVE_METHODS[] = {0, 8, 12, 14, 95, 98};

bool libarchive_method(uint16_t method) {
  return std::find(std::begin(LIBARCHIVE_METHODS), std::end(LIBARCHIVE_METHODS), method) != std::end(LIBARCHIVE_METHODS);
}

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

// A member's bytes for libarchive from its local header on: the first read
// takes what the header and a small member most likely need, later ones a
// block, so that a ZIP of a million small members is not read a block a
// member.
struct WindowSource {
  std::shared_ptr<SectorStore> store;
  uint64_t position = 0;
  size_t first = EXPAND_BLOCK;
  std::vector<uint8_t> block;
};

la_ssize_t window_read(archive* a, void* data, const void** bytes) {
  auto& source = *static_cast<WindowSource*>(data);
  const uint64_t left = source.store->size() - std::min(source.position, source.store->size());
  const size_t wanted = source.position == 0 ? source.first : EXPAND_BLOCK;
  const auto n = static_cast<size_t>(std::min<uint64_t>(left, wanted));
  if (source.block.size() < n) source.block.resize(n);
  if (!source.store->read(source.position, std::span(source.block).first(n))) {
    archive_set_error(a, EIO, "the archive cannot be read");
    return -1;
  }
  source.position += n;
  *bytes = source.block.data();
  return static_cast<la_ssize_t>(n);
}

// One member's bytes, expanded from its local header as far as they are
// read, counted as member_bytes_counted counts them.
class MemberStore : public SectorStore {
 public:
  MemberStore(std::shared_ptr<SectorStore> file, const ZipMember& member, std::shared_ptr<ExpansionBudget> budget)
      : size_(static_cast<uint32_t>(member.size)), budget_(std::move(budget)), reader_(nullptr, archive_read_free) {
    source_.store = std::make_shared<StoreWindow>(std::move(file), member.header_offset, UINT64_MAX);
    source_.first = static_cast<size_t>(
        std::min<uint64_t>(EXPAND_BLOCK, LOCAL_HEADER_ALLOWANCE + member.name.size() + member.packed_size));
  }

  uint64_t size() const override { return size_; }
  bool writable() const override { return false; }
  bool read(uint64_t offset, std::span<uint8_t> into) const override {
    return contains(offset, into.size()) && expand_to(offset + into.size()) && expanded_.read(offset, into);
  }
  bool write(uint64_t, std::span<const uint8_t>) override { return false; }

 private:
  bool open() const {
    reader_.reset(archive_read_new());
    archive* a = reader_.get();
    archive_read_support_format_zip_streamable(a);
    archive_entry* entry = nullptr;
    return archive_read_open2(a, &source_, nullptr, window_read, nullptr, nullptr) == ARCHIVE_OK &&
           archive_read_next_header(a, &entry) >= ARCHIVE_WARN;
  }

  bool expand_to(uint64_t end) const {
    if (failed_) return false;
    if (!reader_ && !open()) failed_ = true;
    if (block_.empty()) block_.resize(static_cast<size_t>(std::min<uint64_t>(EXPAND_BLOCK, std::max<uint64_t>(size_, 1))));
    while (!failed_ && expanded_.size() < end) {
      const auto want = static_cast<size_t>(std::min<uint64_t>(block_.size(), size_ - expanded_.size()));
      const la_ssize_t n = archive_read_data(reader_.get(), block_.data(), want);
      if (n <= 0 || !counted(static_cast<uint64_t>(n)) ||
          !expanded_.append(std::span(block_).first(static_cast<size_t>(n)))) {
        failed_ = true;
      }
    }
    return !failed_;
  }

  bool counted(uint64_t n) const { return member_bytes_counted(*budget_, expanded_.size(), n); }

  uint64_t size_;
  std::shared_ptr<ExpansionBudget> budget_;
  mutable WindowSource source_;
  mutable ArchivePtr reader_;
  mutable Spool expanded_;
  mutable std::vector<uint8_t> block_;  // what libarchive expands into, as large as the member needs
  mutable bool failed_ = false;
};

// A member's bytes, by the decoder of its method: PKZIP 1.x's methods here,
// the others through libarchive. None when its packed bytes are not there.
std::shared_ptr<SectorStore> member_store(const std::shared_ptr<SectorStore>& file, const ZipMember& member,
                                          const std::shared_ptr<ExpansionBudget>& budget) {
  if (!zip_method_ours(member.method)) {
    return std::make_shared<MemberStore>(file, member, budget);
  }
  const auto start = zip_packed_offset(*file, member.header_offset, member.packed_size);
  if (!start) return nullptr;
  auto packed = std::make_shared<StoreWindow>(file, *start, member.packed_size);
  const ZipPacked packing{member.method, member.flags, member.crc, member.size};
  return expanded_store(make_zip_expander(packing, std::move(packed)), member.size, budget);
}

}  // namespace

namespace {

// The members the directory lists, as a tree; nothing when an entry is not
// what a ZIP's directory holds (the archive is then read front to back).
std::optional<ContentTree> list_members(const SectorStore& file, const EndRecord& end) {
  ContentTree tree;
  BlockReader reader(file, DIRECTORY_BLOCK);
  ZipMember member;
  uint64_t at = end.directory_at;
  for (uint64_t i = 0; i < end.entries; ++i) {
    const uint64_t entry_at = at;
    if (!read_entry(reader, end, entry_at, member, at)) return std::nullopt;
    ContentNode* node = content_member_add(
        tree, {member.name, member.directory, member.attributes, member.size, member.time, member.date});
    if (!node) continue;
    node->encrypted = member.encrypted;
    node->unsupported_method = !member.encrypted && !libarchive_method(member.method) && !zip_method_ours(member.method);
    if (member.size <= UINT32_MAX) node->member_at = entry_at;
  }
  tree.finish();
  return tree;
}

// A member opened: its entry read again from the directory.
std::shared_ptr<SectorStore> open_member(const std::shared_ptr<SectorStore>& file, const EndRecord& end,
                                         uint64_t entry_at, const std::shared_ptr<ExpansionBudget>& budget) {
  BlockReader reader(*file, ENTRY_BLOCK);
  ZipMember member;
  uint64_t next = 0;
  if (!read_entry(reader, end, entry_at, member, next)) return nullptr;
  return member_store(file, member, budget);
}

}  // namespace

bool ends_in_zip_end_record(const SectorStore& file) {
  const auto end = end_record(file, 0);
  return end && !end->volume_part;
}

ContainerContent open_zip(const ContainerSource& source) {
  const auto end = end_record(*source.file, LONGEST_COMMENT);
  if (end && end->volume_part) {
    ContainerContent content;
    content.opened.read = ContainerRead::unsupported_format;
    content.opened.format = ZIP_VOLUME_FORMAT;
    return content;
  }
  std::optional<ContentTree> tree;
  if (end) tree = list_members(*source.file, *end);
  if (!tree) return {read_archive(source), DosError::none, {}};
  ContainerContent content;
  auto member_reader = [file = source.file, end = *end, held = source.budget.shared_from_this()](uint64_t entry_at,
                                                                                                 uint32_t) {
    return open_member(file, end, entry_at, held);
  };
  content.opened.drive = make_content_drive(std::move(*tree), source.file, std::make_shared<Spool>(), member_reader);
  return content;
}

}  // namespace rs
