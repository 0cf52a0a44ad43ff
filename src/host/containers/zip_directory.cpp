#include "host/containers/zip_directory.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>

#include "host/containers/archive_content.h"
#include "host/containers/content_tree.h"
#include "host/containers/expanded_store.h"
#include "host/containers/methods/zip_methods.h"
#include "host/containers/spool.h"

namespace rs {

namespace {

constexpr uint32_t END_SIGNATURE = 0x06054B50;
constexpr uint32_t ENTRY_SIGNATURE = 0x02014B50;
constexpr size_t END_BYTES = 22;
constexpr size_t ENTRY_BYTES = 46;
constexpr size_t LONGEST_COMMENT = 65535;
constexpr uint16_t ENCRYPTED_FLAG = 0x0001;
constexpr uint32_t ZIP64_MARK = 0xFFFFFFFF;
constexpr size_t EXPAND_BLOCK = 64 * 1024;

// Systems of "version made by" whose entries keep DOS attribute bits.
bool keeps_dos_bits(uint8_t system) { return system == 0 || system == 6 || system == 11 || system == 14; }

uint16_t word_at(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t dword_at(std::span<const uint8_t> b, size_t at) {
  return word_at(b, at) | (static_cast<uint32_t>(word_at(b, at + 2)) << 16);
}

struct EndRecord {
  uint16_t entries = 0;
  uint32_t directory_size = 0;
  uint64_t directory_at = 0;  // where the directory lies in the file
  uint64_t shift = 0;         // what the offsets it gives are short of where things lie
  bool volume_part = false;
};

// The end record of a plain ZIP at `at` in `tail`, the file's last bytes from
// `tail_at` on. A program in front of a ZIP whose offsets were never set
// right for it shifts everything by its own size: the directory lies right
// before the end record, and the offsets are short by that much.
std::optional<EndRecord> end_record_at(std::span<const uint8_t> tail, size_t at, uint64_t tail_at) {
  EndRecord end{word_at(tail, at + 10), dword_at(tail, at + 12), 0, 0, false};
  if (word_at(tail, at + 4) != 0 || word_at(tail, at + 6) != 0) {
    end.volume_part = true;
    return end;
  }
  const uint32_t offset = dword_at(tail, at + 16);
  if (end.entries != word_at(tail, at + 8) || end.entries == 0xFFFF || offset == ZIP64_MARK) return std::nullopt;
  const uint64_t end_at = tail_at + at;
  if (end.directory_size > end_at || offset > end_at - end.directory_size) return std::nullopt;
  end.shift = end_at - end.directory_size - offset;
  end.directory_at = end_at - end.directory_size;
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
    return end_record_at(tail, at, size - tail_size);
  }
  return std::nullopt;
}

// The methods libarchive's ZIP reading expands: stored, deflated, bzip2,
// LZMA, xz and PPMd.
constexpr uint16_t LIBARCHIVE_METHODS[] = {0, 8, 12, 14, 95, 98};

bool libarchive_method(uint16_t method) {
  return std::find(std::begin(LIBARCHIVE_METHODS), std::end(LIBARCHIVE_METHODS), method) != std::end(LIBARCHIVE_METHODS);
}

using ArchivePtr = std::unique_ptr<archive, int (*)(archive*)>;

struct WindowSource {
  std::shared_ptr<SectorStore> store;
  uint64_t position = 0;
  std::vector<uint8_t> block = std::vector<uint8_t>(EXPAND_BLOCK);
};

la_ssize_t window_read(archive* a, void* data, const void** bytes) {
  auto& source = *static_cast<WindowSource*>(data);
  const uint64_t left = source.store->size() - std::min(source.position, source.store->size());
  const auto n = static_cast<size_t>(std::min<uint64_t>(left, source.block.size()));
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
  MemberStore(std::shared_ptr<SectorStore> file, uint64_t header_offset, uint32_t size,
              std::shared_ptr<ExpansionBudget> budget)
      : size_(size), budget_(std::move(budget)), reader_(nullptr, archive_read_free) {
    source_.store = std::make_shared<StoreWindow>(std::move(file), header_offset, UINT64_MAX);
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
    std::array<uint8_t, EXPAND_BLOCK> block{};
    while (!failed_ && expanded_.size() < end) {
      const auto want = static_cast<size_t>(std::min<uint64_t>(block.size(), size_ - expanded_.size()));
      const la_ssize_t n = archive_read_data(reader_.get(), block.data(), want);
      if (n <= 0 || !counted(static_cast<uint64_t>(n)) ||
          !expanded_.append(std::span(block).first(static_cast<size_t>(n)))) {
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
  mutable bool failed_ = false;
};

// A member's bytes, by the decoder of its method: PKZIP 1.x's methods here,
// the others through libarchive. None when its packed bytes are not there.
std::shared_ptr<SectorStore> member_store(const std::shared_ptr<SectorStore>& file, const ZipMember& member,
                                          const std::shared_ptr<ExpansionBudget>& budget) {
  if (!zip_method_ours(member.method)) {
    return std::make_shared<MemberStore>(file, member.header_offset, member.size, budget);
  }
  const auto start = zip_packed_offset(*file, member.header_offset, member.packed_size);
  if (!start) return nullptr;
  auto packed = std::make_shared<StoreWindow>(file, *start, member.packed_size);
  const ZipPacked packing{member.method, member.flags, member.crc, member.size};
  return expanded_store(make_zip_expander(packing, std::move(packed)), member.size, budget);
}

}  // namespace

ZipDirectory read_zip_directory(const SectorStore& file) {
  ZipDirectory result;
  const auto end = end_record(file, LONGEST_COMMENT);
  if (!end || end->volume_part) {
    result.volume_part = end && end->volume_part;
    return result;
  }
  std::vector<uint8_t> directory(end->directory_size);
  if (!file.read(end->directory_at, directory)) return result;
  std::vector<ZipMember> members;
  size_t at = 0;
  for (uint16_t i = 0; i < end->entries; ++i) {
    if (at + ENTRY_BYTES > directory.size() || dword_at(directory, at) != ENTRY_SIGNATURE) return result;
    const std::span<const uint8_t> e(directory.data() + at, ENTRY_BYTES);
    const size_t name_length = word_at(e, 28);
    const size_t after = ENTRY_BYTES + name_length + word_at(e, 30) + word_at(e, 32);
    if (at + after > directory.size()) return result;
    ZipMember member;
    member.name.assign(reinterpret_cast<const char*>(directory.data() + at + ENTRY_BYTES), name_length);
    member.flags = word_at(e, 8);
    member.method = word_at(e, 10);
    member.time = word_at(e, 12);
    member.date = word_at(e, 14);
    member.crc = dword_at(e, 16);
    member.packed_size = dword_at(e, 20);
    member.size = dword_at(e, 24);
    const uint32_t header_offset = dword_at(e, 42);
    if (member.packed_size == ZIP64_MARK || member.size == ZIP64_MARK || header_offset == ZIP64_MARK) return result;
    member.header_offset = header_offset + end->shift;
    if (member.header_offset >= end->directory_at) return result;
    member.encrypted = (member.flags & ENCRYPTED_FLAG) != 0;
    const uint32_t external = dword_at(e, 38);
    const uint8_t system = e[5];
    member.directory = member.name.ends_with('/') || member.name.ends_with('\\') ||
                       (keeps_dos_bits(system) && (external & ATTR_DIRECTORY));
    if (keeps_dos_bits(system)) {
      member.attributes = static_cast<uint8_t>(external & (ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM));
    } else if (system == 3 && (external >> 16) != 0 && ((external >> 16) & 0222) == 0) {
      member.attributes = ATTR_READ_ONLY;
    }
    members.push_back(std::move(member));
    at += after;
  }
  result.members = std::move(members);
  return result;
}

bool ends_in_zip_end_record(const SectorStore& file) {
  const auto end = end_record(file, 0);
  return end && !end->volume_part;
}

OpenedContainer read_zip(std::shared_ptr<SectorStore> file, const std::vector<ZipMember>& members,
                         ExpansionBudget& budget) {
  OpenedContainer result;
  ContentTree tree;
  for (size_t index = 0; index < members.size(); ++index) {
    const ZipMember& member = members[index];
    std::vector<std::string> names = content_path_names(member.name);
    if (member.directory) {
      const size_t folder = tree.folder(names);
      tree.node(folder).time = member.time;
      tree.node(folder).date = member.date;
      continue;
    }
    if (names.empty()) continue;
    const std::string leaf = names.back();
    names.pop_back();
    ContentNode& node = tree.node(tree.add_file(tree.folder(names), leaf));
    node.attributes = static_cast<uint8_t>(ATTR_ARCHIVE | member.attributes);
    node.size = member.size;
    node.time = member.time;
    node.date = member.date;
    node.encrypted = member.encrypted;
    node.unsupported_method = !member.encrypted && !libarchive_method(member.method) && !zip_method_ours(member.method);
    node.member_at = index;
  }
  tree.finish();
  auto listed = std::make_shared<const std::vector<ZipMember>>(members);
  auto member_reader = [file, listed, held = budget.shared_from_this()](uint64_t index, uint32_t) {
    return member_store(file, (*listed)[index], held);
  };
  result.drive = make_content_drive(std::move(tree), file, std::make_shared<Spool>(), member_reader);
  return result;
}

ContainerContent open_zip(const ContainerSource& source) {
  ZipDirectory directory = read_zip_directory(*source.file);
  if (directory.volume_part) {
    ContainerContent content;
    content.opened.read = ContainerRead::unsupported_format;
    content.opened.format = ZIP_VOLUME_FORMAT;
    return content;
  }
  return {directory.members ? read_zip(source.file, *directory.members, source.budget) : read_archive(source),
          DosError::none, {}};
}

}  // namespace rs
