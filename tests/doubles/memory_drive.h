#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"

namespace rs {

// A drive whose files live in memory: the tree a test builds. Paths given to
// its helpers are DOS paths from the root without the drive letter, with
// backslashes ("DOS\\FORMAT.COM"). Subdirectories list "." and ".." first.
class MemoryDrive : public DosDrive {
 public:
  explicit MemoryDrive(uint8_t media_descriptor = 0xF8);
  ~MemoryDrive() override;

  void add_file(std::string_view path, std::vector<uint8_t> content, uint8_t attributes = ATTR_ARCHIVE);
  void add_directory(std::string_view path, uint8_t attributes = ATTR_DIRECTORY);
  void add_label(std::string_view label);

  std::optional<std::vector<uint8_t>> content(std::string_view path) const;
  std::optional<uint8_t> attributes_of(std::string_view path) const;

  // Every change is refused as on a write-protected disk.
  void set_write_protected(bool on) { write_protected_ = on; }
  // Every call fails as on a drive without a disk.
  void set_not_ready(bool on) { not_ready_ = on; }
  // Writes store at most this many more bytes, as on a disk that fills up.
  void set_write_limit(std::optional<size_t> bytes) { write_limit_ = bytes; }

  DosError allocation(DriveAllocation& answer) override;
  DosError list(const DosPath& directory, std::vector<DirEntry>& entries) override;
  DosError get_attributes(const DosPath& path, uint8_t& attributes) override;
  DosError set_attributes(const DosPath& path, uint8_t attributes) override;
  DosError open(const DosPath& path, OpenMode mode, std::unique_ptr<DosFile>& file) override;
  // A copy of the file's bytes: what is written to it is not kept.
  std::shared_ptr<SectorStore> file_store(const DosPath& path, bool writable) override;

  struct Node;

 private:
  class File;
  friend class File;

  Node* find(const DosPath& path) const;
  Node* make_parent(std::string_view path, std::string& leaf);
  size_t take_write_budget(size_t wanted);

  std::unique_ptr<Node> root_;
  uint8_t media_descriptor_;
  bool write_protected_ = false;
  bool not_ready_ = false;
  std::optional<size_t> write_limit_;
};

}  // namespace rs
