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

#include "host/spill/sorted_run.h"
#include "host/spill/sorted_store.h"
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
  bool directory = false;
  uint8_t attributes = ATTR_ARCHIVE;
  uint32_t size = 0;
  uint16_t time = 0;  // DOS packed time and date
  uint16_t date = 0;
  std::vector<ContentPiece> pieces;  // a kept file's bytes, in order
  bool kept = false;                 // a file whose bytes were read and kept
  std::optional<uint64_t> member_at;  // a file read only when it is opened: what finds it (an offset, an index)
  bool encrypted = false;
  bool unsupported_method = false;  // packed by a method that is not read
};

// A node as bytes, and back; false for bytes that are no node. `key` is
// what the node is stored under, its name made unique by a number after it:
// its name is kept as how much of the key it is, and is the key when that
// is all of it.
std::string content_node_bytes(const ContentNode& node, std::string_view key = {});
bool content_node_from(std::string_view bytes, ContentNode& node, std::string_view key = {});

// The names a container gives a path ("GAMES/doom/setup.exe"), as folders
// below the container's root: "/" and "\" both part names, "." and empty
// parts are dropped, ".." goes back up but never above the root, and an
// absolute path or a drive letter ("C:") counts from the root. So nothing a
// container names lies outside it.
std::vector<std::string> content_path_names(std::string_view path);

// The files and folders of a container, with DOS names for them: 8.3 names
// stay as they are (upper-cased), other names and the later of two that
// differ in case only get the same stable ~N aliases as a host folder's.
// Folders are held in memory; files go to a sorted store as they are added
// (to disk past a small bound), and so do their DOS names and each folder's
// listing when the tree is finished: a container of a million files takes
// the memory of a few thousand.
class ContentTree {
 public:
  ContentTree();
  ContentTree(ContentTree&&) noexcept;
  ContentTree& operator=(ContentTree&&) noexcept;
  ~ContentTree();

  // The folder at these names below the root (0), made where missing. A
  // file in the way keeps its place; the folder is then a second entry of
  // that name.
  size_t folder(std::span<const std::string> names);
  // A new file in a folder; a name that is already there is taken again, as
  // a second entry.
  size_t add_file(size_t folder, const std::string& name);
  // A folder's node, or the node of the file added last: it can be changed
  // until the next file is added. Files added before are in the store.
  ContentNode& node(size_t index);
  // The DOS names and the listing order; nothing is added afterwards.
  void finish();

  // What a DOS path below the root leads to: a file's node, or a folder's,
  // with the folder (for listing it).
  struct Found {
    ContentNode node;
    std::optional<size_t> folder;
  };
  std::optional<Found> find(const DosPath& path) const;
  // The container's own names of the nodes on a path, from the root; nothing
  // for a path the tree does not have.
  std::optional<std::vector<std::string>> own_names(const DosPath& path) const;
  // The entries of a finished folder, in the order of their names' bytes.
  class Listing;
  std::unique_ptr<DirListing> listing(size_t folder) const;

 private:
  struct Folder;
  struct Pending;
  size_t add(size_t folder, const std::string& name, bool directory);
  std::string unique_key(size_t folder, const std::string& name);
  void store_pending();
  std::shared_ptr<const SortedRun> listing_of(size_t folder);
  std::optional<Found> walk(const DosPath& path, std::vector<std::string>* names) const;

  std::vector<Folder> folders_;                     // the root first
  std::unordered_map<size_t, size_t> folder_at_;    // a folder's node index to its place in folders_
  std::shared_ptr<SortedStore> entries_;            // every folder's entries, by folder and name
  std::shared_ptr<SortedStore> dos_names_;          // their DOS names
  std::unique_ptr<Pending> pending_;                // the file added last
  size_t nodes_ = 1;
};

// A member of an archive placed by the path the archive gives it, with its
// DOS date and time: a folder (made with the folders above it as needed) or a
// file in its folders, with its size (at most 4 GiB less a byte, as DOS
// holds it) and the archive bit and the member's own DOS attributes. The
// file's node, to be told the rest; nothing for a folder or a path that names
// nothing.
struct ContentMember {
  std::string_view path;
  bool directory = false;
  uint8_t attributes = 0;
  uint64_t size = 0;
  uint16_t time = 0;
  uint16_t date = 0;
};
ContentNode* content_member_add(ContentTree& tree, const ContentMember& member);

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
