#include "host/containers/archive_content.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <vector>

#include "host/containers/container_format.h"
#include "host/containers/content_tree.h"
#include "host/containers/spool.h"
#include "platform/fat/fat_entry.h"

namespace rs {

namespace {

constexpr size_t READ_BLOCK = 64 * 1024;

// The archive's bytes for libarchive, from a store.
struct Source {
  std::shared_ptr<SectorStore> store;
  uint64_t position = 0;
  std::vector<uint8_t> block = std::vector<uint8_t>(READ_BLOCK);
};

la_ssize_t source_read(archive* a, void* data, const void** bytes) {
  auto& source = *static_cast<Source*>(data);
  const uint64_t left = source.store->size() - std::min(source.position, source.store->size());
  const auto n = static_cast<size_t>(std::min<uint64_t>(left, source.block.size()));
  if (!source.store->read(source.position, std::span(source.block).first(n))) {
    archive_set_error(a, EIO, "the container cannot be read");
    return -1;
  }
  source.position += n;
  *bytes = source.block.data();
  return static_cast<la_ssize_t>(n);
}

la_int64_t source_skip(archive*, void* data, la_int64_t request) {
  auto& source = *static_cast<Source*>(data);
  const uint64_t left = source.store->size() - std::min(source.position, source.store->size());
  const uint64_t n = std::min<uint64_t>(left, request > 0 ? static_cast<uint64_t>(request) : 0);
  source.position += n;
  return static_cast<la_int64_t>(n);
}

la_int64_t source_seek(archive*, void* data, la_int64_t offset, int whence) {
  auto& source = *static_cast<Source*>(data);
  const auto size = static_cast<la_int64_t>(source.store->size());
  const la_int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<la_int64_t>(source.position) : size;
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
    support(a);
  }
  return reader;
}

FatStamp stamp_of(time_t seconds) {
  std::tm t{};
  localtime_r(&seconds, &t);
  if (t.tm_year + 1900 < 1980) return fat_stamp(DosDate{1980, 1, 1}, DosTime{});
  const DosDate date{static_cast<uint16_t>(std::min(t.tm_year + 1900, 2107)), static_cast<uint8_t>(t.tm_mon + 1),
                     static_cast<uint8_t>(t.tm_mday), static_cast<uint8_t>(t.tm_wday)};
  return fat_stamp(date, DosTime{static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min),
                                 static_cast<uint8_t>(t.tm_sec)});
}

// The one file of a compressed file is named after it, without the
// compression's extension ("README.GZ" holds "README").
std::string compressed_content_name(const std::string& file_name) {
  const size_t dot = file_name.rfind('.');
  const std::string base = dot == std::string::npos ? file_name : file_name.substr(0, dot);
  return base.empty() ? "DATA" : base;
}

class ArchivePass {
 public:
  explicit ArchivePass(ExpansionBudget& budget) : budget_(budget), spool_(std::make_shared<Spool>()) {}

  ContentRead run(std::shared_ptr<SectorStore> file, const std::string& file_name) {
    ArchivePtr reader = new_reader();
    archive* a = reader.get();
    Source source{std::move(file)};
    archive_read_set_seek_callback(a, source_seek);
    ContentRead result;
    if (archive_read_open2(a, &source, nullptr, source_read, source_skip, nullptr) != ARCHIVE_OK) {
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
      if (raw && archive_filter_count(a) < 2) {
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
    result.drive = make_content_drive(std::move(tree_), spool_);
    return result;
  }

 private:
  ContainerRead add_entry(archive* a, archive_entry* entry, const std::string& raw_name) {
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
      files_[whole_path] = index;
      return ContainerRead::whole;
    }
    if (archive_entry_is_encrypted(entry)) {
      node.encrypted = true;
      node.size = archive_entry_size_is_set(entry) ? clamp_size(archive_entry_size(entry)) : 0;
      return ContainerRead::whole;
    }
    files_[whole_path] = index;
    return read_content(a, entry, index);
  }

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
    const auto found = files_.find(joined({names.begin(), names.end() - 1}, names.back()));
    if (found == files_.end()) return;
    const ContentNode& original = tree_.node(found->second);
    node.size = original.size;
    node.offset = original.offset;
    node.kept = original.kept;
    node.encrypted = original.encrypted;
  }

  static void stamp(ContentNode& node, archive_entry* entry) {
    if (!archive_entry_mtime_is_set(entry)) return;
    const FatStamp when = stamp_of(archive_entry_mtime(entry));
    node.time = when.time;
    node.date = when.date;
  }

  // The entry's bytes go to the spool while it may be loaded, and on when
  // its first bytes show it is a container; the rest is read and let go.
  ContainerRead read_content(archive* a, archive_entry* entry, size_t index) {
    const uint64_t start = spool_->size();
    const bool size_known = archive_entry_size_is_set(entry) != 0;
    const uint64_t declared = size_known ? static_cast<uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry))) : 0;
    tree_.node(index).size = clamp_size(static_cast<la_int64_t>(declared));
    bool keeping = true;
    bool decided = false;
    uint64_t total = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(a, block_.data(), block_.size());
      if (n == 0) break;
      if (n < 0) {
        spool_->truncate(start);
        return ContainerRead::damaged;
      }
      const auto bytes = std::span<const uint8_t>(block_.data(), static_cast<size_t>(n));
      total += bytes.size();
      if (!budget_.take(bytes.size())) {
        spool_->truncate(start);
        return ContainerRead::cut_short;
      }
      if (keeping && !spool_->append(bytes)) {
        spool_->truncate(start);
        return ContainerRead::cut_short;
      }
      if (keeping && !decided && total > ENTRY_LOAD_LIMIT) {
        decided = true;
        const StoreWindow head(spool_, start, total);
        if (container_format(head, std::max(declared, total), {}) == ContainerFormat::none) {
          keeping = false;
          spool_->truncate(start);
        }
      }
    }
    ContentNode& node = tree_.node(index);
    node.size = clamp_size(static_cast<la_int64_t>(total));
    node.offset = start;
    node.kept = keeping && total <= UINT32_MAX && (!size_known || total == declared);
    if (!node.kept) spool_->truncate(start);
    return ContainerRead::whole;
  }

  ExpansionBudget& budget_;
  std::shared_ptr<Spool> spool_;
  ContentTree tree_;
  std::map<std::string, size_t> files_;  // by their whole path, for hard links
  std::vector<uint8_t> block_ = std::vector<uint8_t>(READ_BLOCK);
};

}  // namespace

ContentRead read_archive(std::shared_ptr<SectorStore> file, const std::string& file_name, ExpansionBudget& budget) {
  return ArchivePass(budget).run(std::move(file), file_name);
}

}  // namespace rs
