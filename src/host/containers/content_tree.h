#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos_types.h"
#include "platform/storage/sector_store.h"

namespace rs {

// A stretch of a file's bytes: in the container file itself, where it is
// stored as it is, or in the spool of what was read out of the container.
struct ContentPiece {
  bool in_container = false;
  uint64_t offset = 0;
  uint64_t length = 0;
};

// One file or folder of a container.
struct ContentNode {
  std::string name;  // the container's own name for it, as it holds it
  std::string key;   // that name made unique in its folder
  bool directory = false;
  uint8_t attributes = 0;
  uint32_t size = 0;
  uint16_t time = 0;  // DOS packed time and date
  uint16_t date = 0;
  std::vector<ContentPiece> pieces;  // a kept file's bytes, in order
  bool kept = false;                 // a file whose bytes were read and kept
  std::optional<uint64_t> member_at;  // a file read only when it is opened: what finds it (an offset, an index)
  bool encrypted = false;
  bool unsupported_method = false;  // packed by a method that is not read
  std::vector<size_t> children;  // in the order of their keys' bytes once finished
  std::string dos_name;
  std::unordered_map<std::string, size_t> by_dos_name;
  std::unordered_map<std::string, size_t> folders_by_name;  // by the container's own names
  std::unordered_map<std::string, int> keys;                // of the children, while the tree is built
};

// The names a container gives a path ("GAMES/doom/setup.exe"), as folders
// below the container's root: "/" and "\" both part names, "." and empty
// parts are dropped, ".." goes back up but never above the root, and an
// absolute path or a drive letter ("C:") counts from the root. So nothing a
// container names lies outside it.
std::vector<std::string> content_path_names(std::string_view path);

// The files and folders of a container, with DOS names for them: 8.3 names
// stay as they are (upper-cased), other names and the later of two that
// differ in case only get the same stable ~N aliases as a host folder's.
class ContentTree {
 public:
  ContentTree();

  // The folder at these names below the root, made where missing. A file in
  // the way keeps its place; the folder is then a second entry of that name.
  size_t folder(std::span<const std::string> names);
  // A new file in a folder; a name that is already there is taken again, as
  // a second entry.
  size_t add_file(size_t folder, const std::string& name);
  // The DOS names and the listing order; nothing is added afterwards.
  void finish();

  const ContentNode& node(size_t index) const { return nodes_[index]; }
  ContentNode& node(size_t index) { return nodes_[index]; }
  std::optional<size_t> find(const DosPath& path) const;
  // The container's own names of the nodes on a path, from the root; nothing
  // for a path the tree does not have.
  std::optional<std::vector<std::string>> own_names(const DosPath& path) const;
  size_t size() const { return nodes_.size(); }

 private:
  size_t add(size_t folder, const std::string& name, bool directory);

  std::vector<ContentNode> nodes_;
};

// The bytes of a file from its pieces.
std::shared_ptr<SectorStore> pieces_store(const std::vector<ContentPiece>& pieces,
                                          const std::shared_ptr<SectorStore>& container,
                                          const std::shared_ptr<SectorStore>& spool);

// Reads a file that is read only when opened, from what its member_at
// says: `size` bytes; none when they cannot be read.
using MemberReader = std::function<std::shared_ptr<SectorStore>(uint64_t member_at, uint32_t size)>;

// A DOS drive over a finished tree whose files' pieces lie in `container`
// and `spool`, or are read by `member_reader`. It lists "." and ".." in
// subfolders as a disk does, and never writes: every change is refused as
// inside an archive; an encrypted file, or one packed by a method that is
// not read, cannot be opened and says why.
std::unique_ptr<DosDrive> make_content_drive(ContentTree tree, std::shared_ptr<SectorStore> container,
                                             std::shared_ptr<SectorStore> spool, MemberReader member_reader = {});

}  // namespace rs
