#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <sys/stat.h>

#include "host/images/decoders/image_source.h"
#include "host/unique_fd.h"
#include "platform/storage/sector_store.h"

namespace rs {

// A disk image file on the host, read and written by byte offset. Nothing
// ever reaches outside the file: a read or write that does not lie wholly
// inside it fails, so the file never grows.
class ImageFile : public SectorStore {
 public:
  // The name an image file was opened by: a path as the user gave it
  // (its links followed), or a name in an open folder (never a link). Empty:
  // the file has no name to check.
  struct Name {
    UniqueFd folder;
    std::string name;
  };

  // Opens a regular file (without blocking: a pipe in the file's place is
  // refused rather than waited on); writable asks for write access too, and
  // for the file's exclusive lock, held as long as the file is open. A file
  // the host
  // does not let us write, or whose lock another program holds (held_elsewhere()),
  // is opened read-only instead (writable() is then false), as a
  // write-protected disk. Nullptr and the reason when the file cannot be used.
  static std::shared_ptr<ImageFile> open(const std::string& path, bool writable, std::string& error);
  // The same over a file already open: for writing (O_RDWR) when `writable`;
  // `name` is where it was found.
  static std::shared_ptr<ImageFile> adopt(UniqueFd descriptor, bool writable, std::string& error, Name name = {});

  ~ImageFile() override;
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  uint64_t size() const override { return size_; }
  bool writable() const override { return writable_; }
  bool held_elsewhere() const { return held_elsewhere_; }
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override;
  [[nodiscard]] bool reads_whole(uint64_t offset, uint64_t length) const override { return contains(offset, length); }
  [[nodiscard]] bool write(uint64_t offset, std::span<const uint8_t> from) override;
  [[nodiscard]] bool flush() override;
  // Asks the kernel to read the bytes into its page cache now.
  void will_read(uint64_t offset, uint64_t length) const override;
  // The name it was found by still leads to this file.
  [[nodiscard]] bool still_in_place() const override;
  // The same file open anew for reading alone, as the decoders of the forms
  // other than raw sectors take it, in the folder its name lies in (where it
  // has a name), in which a decoder looks for the files an image refers to
  // (a parent, an extent).
  std::shared_ptr<ImageSource> source(std::string& error) const;
  // The file by its device and inode, from its first byte.
  [[nodiscard]] std::optional<StoreIdentity> identity() const override { return StoreIdentity{device_, inode_, 0}; }

 private:
  ImageFile(int descriptor, const struct stat& status, bool writable, bool held_elsewhere, Name name)
      : descriptor_(descriptor),
        size_(static_cast<uint64_t>(status.st_size)),
        device_(status.st_dev),
        inode_(status.st_ino),
        writable_(writable),
        held_elsewhere_(held_elsewhere),
        name_(std::move(name)) {}

  int descriptor_;
  uint64_t size_;
  uint64_t device_;
  uint64_t inode_;
  bool writable_;
  bool held_elsewhere_;
  Name name_;
};

}  // namespace rs
