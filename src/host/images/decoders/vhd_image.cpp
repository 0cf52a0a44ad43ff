#include "host/images/decoders/vhd_image.h"

#include <libvhdi.h>

#include <algorithm>
#include <array>
#include <optional>
#include <cstdint>
#include <vector>

#include "host/images/decoders/content_marks.h"
#include "host/images/decoders/decoded_store.h"
#include "host/images/decoders/library_error.h"
#include "host/images/decoders/vhdx_blocks.h"
#include "host/images/decoders/vhdx_log.h"

namespace rs {

namespace {

using Identifier = std::array<uint8_t, 16>;

constexpr size_t SECTOR = 512;

std::string reason_of(libvhdi_error_t*& error, const std::string& fallback) {
  return library_reason(error, libvhdi_error_sprint, libvhdi_error_free, fallback);
}

// The files of one image and its parents, the image first. Each is closed
// before the parent it reads from.
class VhdChain {
 public:
  VhdChain() = default;
  VhdChain(const VhdChain&) = delete;
  VhdChain& operator=(const VhdChain&) = delete;
  ~VhdChain() {
    for (libvhdi_file_t*& file : files_) {
      libvhdi_file_close(file, nullptr);
      libvhdi_file_free(&file, nullptr);
    }
  }

  // Opens one more file of the chain; nullptr with the reason.
  libvhdi_file_t* open(const ImageSource& source, std::string& error) {
    libvhdi_file_t* file = nullptr;
    libvhdi_error_t* failure = nullptr;
    if (libvhdi_file_initialize(&file, &failure) != 1) {
      error = reason_of(failure, "libvhdi cannot start");
      return nullptr;
    }
    files_.push_back(file);
    if (libvhdi_file_open(file, source.proc_path().c_str(), LIBVHDI_OPEN_READ, &failure) != 1) {
      error = "a damaged image: " + reason_of(failure, "libvhdi cannot read it");
      return nullptr;
    }
    return file;
  }

  libvhdi_file_t* image() const { return files_.front(); }

 private:
  std::vector<libvhdi_file_t*> files_;
};

bool differencing(libvhdi_file_t* file) {
  uint32_t type = 0;
  return libvhdi_file_get_disk_type(file, &type, nullptr) == 1 && type == LIBVHDI_DISK_TYPE_DIFFERENTIAL;
}

std::string parent_name(libvhdi_file_t* file) {
  size_t size = 0;
  if (libvhdi_file_get_utf8_parent_filename_size(file, &size, nullptr) != 1 || size == 0) return {};
  std::vector<uint8_t> name(size);
  if (libvhdi_file_get_utf8_parent_filename(file, name.data(), name.size(), nullptr) != 1) return {};
  return std::string(name.begin(), name.end() - 1);
}

class VhdStore : public DecodedStore {
 public:
  VhdStore(std::unique_ptr<VhdChain> chain, uint64_t size) : chain_(std::move(chain)), size_(size) {}

  uint64_t size() const override { return size_; }
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override {
    return read_through(offset, into, [this](std::span<uint8_t> piece, uint64_t at) {
      return libvhdi_file_read_buffer_at_offset(chain_->image(), piece.data(), piece.size(), static_cast<off64_t>(at),
                                                nullptr);
    });
  }

 private:
  std::unique_ptr<VhdChain> chain_;
  uint64_t size_;
};

// A dynamic or differencing VHD, read by its own block table and sector
// bitmaps, a run of sectors at a time: libvhdi (20210425) reads a sector at a
// time (two system calls for every 512 bytes), and it reads every sector of a
// block the image holds from the image, whether the block's bitmap marks it
// written or not, so a sector a differencing image did not change would read
// as its stale bytes instead of its parent's. A sector the bitmap leaves
// unmarked reads as its parent's, or as zeros for an image without one. The
// table is read a page at a time, and the bitmap of the last block read is
// kept.
class VhdBlockStore : public DecodedStore {
 public:
  VhdBlockStore(std::shared_ptr<ImageSource> file, std::shared_ptr<SectorStore> parent, uint64_t size,
                uint64_t table_offset, uint32_t blocks, uint32_t block_bytes)
      : file_(std::move(file)), parent_(std::move(parent)), size_(size), table_offset_(table_offset),
        blocks_(blocks), block_bytes_(block_bytes),
        bitmap_bytes_((block_bytes / SECTOR / 8 + SECTOR - 1) / SECTOR * SECTOR) {}

  uint64_t size() const override { return size_; }
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override {
    return read_by_blocks(offset, into, block_bytes_,
                          [this](uint64_t at, std::span<uint8_t> piece) { return read_in_block(at, piece); });
  }

 private:
  bool unwritten(uint64_t at, std::span<uint8_t> into) const {
    if (parent_) return parent_->read(at, into);
    std::fill(into.begin(), into.end(), 0);
    return true;
  }

  // Bytes that lie in one block.
  bool read_in_block(uint64_t at, std::span<uint8_t> into) const {
    const auto block = static_cast<uint32_t>(at / block_bytes_);
    const auto start = table_entry(block);
    if (!start) return false;
    if (*start == UNUSED_BLOCK) return unwritten(at, into);
    if (!load_bitmap(block, *start)) return false;
    const uint64_t within = at % block_bytes_;
    const uint64_t data = uint64_t{*start} * SECTOR + bitmap_bytes_;
    size_t done = 0;
    while (done < into.size()) {
      const uint64_t sector = (within + done) / SECTOR;
      const bool written = marked(sector);
      size_t n = static_cast<size_t>(std::min<uint64_t>(into.size() - done, (sector + 1) * SECTOR - within - done));
      while (done + n < into.size() && marked((within + done + n) / SECTOR) == written) {
        n += static_cast<size_t>(std::min<uint64_t>(into.size() - done - n, SECTOR));
      }
      const std::span<uint8_t> run = into.subspan(done, n);
      if (!(written ? file_->read(data + within + done, run) : unwritten(at + done, run))) return false;
      done += n;
    }
    return true;
  }

  bool marked(uint64_t sector) const { return (bitmap_[sector / 8] & (0x80 >> (sector % 8))) != 0; }

  bool load_bitmap(uint32_t block, uint32_t start) const {
    if (bitmap_block_ == block) return true;
    bitmap_.resize(block_bytes_ / SECTOR / 8);
    if (!file_->read(uint64_t{start} * SECTOR, bitmap_)) return false;
    bitmap_block_ = block;
    return true;
  }

  std::optional<uint32_t> table_entry(uint32_t block) const {
    if (block >= blocks_) return std::nullopt;
    const uint64_t page = block / TABLE_PAGE_ENTRIES;
    if (page != page_number_) {
      const uint64_t first = page * TABLE_PAGE_ENTRIES;
      const auto entries = static_cast<size_t>(std::min<uint64_t>(TABLE_PAGE_ENTRIES, blocks_ - first));
      if (!file_->read(table_offset_ + first * 4, std::span(page_).first(entries * 4))) return std::nullopt;
      page_number_ = page;
    }
    return be32(&page_[(block % TABLE_PAGE_ENTRIES) * 4]);
  }

  static constexpr uint32_t UNUSED_BLOCK = 0xFFFFFFFF;
  static constexpr size_t TABLE_PAGE_ENTRIES = 1024;

  std::shared_ptr<ImageSource> file_;
  std::shared_ptr<SectorStore> parent_;  // none: what the image did not write is zeros
  uint64_t size_;
  uint64_t table_offset_;
  uint32_t blocks_;
  uint32_t block_bytes_;
  uint64_t bitmap_bytes_;  // the bitmap's room in front of a block's data, whole sectors
  mutable std::array<uint8_t, TABLE_PAGE_ENTRIES * 4> page_{};
  mutable uint64_t page_number_ = UINT64_MAX;
  mutable std::vector<uint8_t> bitmap_;
  mutable uint32_t bitmap_block_ = UNUSED_BLOCK;
};

std::optional<Identifier> identifier(libvhdi_file_t* file, bool of_parent) {
  Identifier id{};
  const int got = of_parent ? libvhdi_file_get_parent_identifier(file, id.data(), id.size(), nullptr)
                            : libvhdi_file_get_identifier(file, id.data(), id.size(), nullptr);
  if (got != 1) return std::nullopt;
  return id;
}

// The block table of a differencing VHD: where it lies, its blocks and
// their size, from the image's footer and dynamic header.
bool block_table(const ImageSource& file, uint64_t size, uint64_t& table_offset, uint32_t& blocks,
                 uint32_t& block_bytes, std::string& error) {
  std::array<uint8_t, 512> footer{};
  std::array<uint8_t, 36> header{};
  const bool read = file.read(0, footer) && file.read(be64(&footer[16]), header);
  table_offset = be64(&header[16]);
  blocks = be32(&header[28]);
  block_bytes = be32(&header[32]);
  if (!read || block_bytes < SECTOR * 8 || (block_bytes & (block_bytes - 1)) != 0 ||
      uint64_t{blocks} * block_bytes < size || table_offset + uint64_t{blocks} * 4 > file.size()) {
    error = "a damaged image: its block table makes no sense";
    return false;
  }
  return true;
}

// Opens the last image of `chain`, and its parents, each looked for beside
// the one before; `chain` holds the images already in it.
std::shared_ptr<SectorStore> open_in_chain(std::vector<std::shared_ptr<ImageSource>>& chain, std::string& error) {
  const std::shared_ptr<ImageSource> source = chain.back();
  auto files = std::make_unique<VhdChain>();
  libvhdi_file_t* image = files->open(*source, error);
  if (!image) return nullptr;
  size64_t size = 0;
  libvhdi_error_t* failure = nullptr;
  if (libvhdi_file_get_media_size(image, &size, &failure) != 1) {
    error = "a damaged image: " + reason_of(failure, "it gives no size");
    return nullptr;
  }
  uint64_t table_offset = 0;
  uint32_t blocks = 0;
  uint32_t block_bytes = 0;
  const bool vhdx = vhdx_recognised(*source);
  if (vhdx && !vhdx_closed_cleanly(*source, error)) return nullptr;
  const bool dynamic = holds_at(*source, 0, "conectix");
  if (dynamic && !block_table(*source, size, table_offset, blocks, block_bytes, error)) return nullptr;
  if (!differencing(image)) {
    if (vhdx) return open_vhdx_blocks(source, error);
    if (!dynamic) return std::make_shared<VhdStore>(std::move(files), size);
    return std::make_shared<VhdBlockStore>(source, nullptr, size, table_offset, blocks, block_bytes);
  }
  if (vhdx || !dynamic) {
    error = vhdx ? "a differencing VHDX image, which is not read" : "a damaged image: its header is missing";
    return nullptr;
  }
  if (chain.size() > VHD_MOST_PARENTS) {
    error = "its chain of parents is more than " + std::to_string(VHD_MOST_PARENTS) + " images deep";
    return nullptr;
  }
  const std::string name = parent_name(image);
  if (name.empty()) {
    error = "it holds only changes to another image, and names none";
    return nullptr;
  }
  auto parent_source = source->beside(name, error);
  if (!parent_source) return nullptr;
  for (const auto& known : chain) {
    if (known->same_file(*parent_source)) {
      error = "its chain of parents leads back to " + known->name();
      return nullptr;
    }
  }
  auto parent_files = std::make_unique<VhdChain>();
  libvhdi_file_t* parent = parent_files->open(*parent_source, error);
  if (!parent) {
    error = "its parent " + parent_source->name() + ": " + error;
    return nullptr;
  }
  const auto wanted = identifier(image, true);
  if (!wanted || wanted != identifier(parent, false)) {
    error = "its parent " + parent_source->name() + " is not the image it was made from";
    return nullptr;
  }
  chain.push_back(parent_source);
  auto parent_store = open_in_chain(chain, error);
  if (!parent_store) {
    error = "its parent " + parent_source->name() + ": " + error;
    return nullptr;
  }
  if (parent_store->size() < size) {
    error = "its parent " + parent_source->name() + " is smaller than it";
    return nullptr;
  }
  return std::make_shared<VhdBlockStore>(source, std::move(parent_store), size, table_offset, blocks, block_bytes);
}

}  // namespace

bool vhd_recognised(const SectorStore& file) { return holds_at(file, 0, "conectix"); }

bool vhdx_recognised(const SectorStore& file) { return holds_at(file, 0, "vhdxfile"); }

std::shared_ptr<SectorStore> open_vhd_image(const std::shared_ptr<ImageSource>& source, std::string& error) {
  std::vector<std::shared_ptr<ImageSource>> chain{source};
  return open_in_chain(chain, error);
}

}  // namespace rs
