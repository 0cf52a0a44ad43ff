#include "host/containers/content_tree.h"

#include <algorithm>
#include <string>

#include "host/containers/store_file.h"
#include "host/folder/short_names.h"

namespace rs {

namespace {

constexpr size_t ROOT = 0;
constexpr uint8_t CONTENT_MEDIA = 0xF8;

bool drive_part(std::string_view part) {
  return part.size() == 2 && part[1] == ':' && ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

}  // namespace

std::vector<std::string> content_path_names(std::string_view path) {
  std::vector<std::string> names;
  size_t start = 0;
  bool first = true;
  while (start <= path.size()) {
    const size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!part.empty() && part != "." && !(first && drive_part(part))) {
      names.emplace_back(part);
    }
    first = false;
    start = end + 1;
  }
  return names;
}

namespace {

constexpr char ENTRY = 'E';   // a folder's entry by its key: the node's bytes
constexpr char COUNT = 'N';   // how many times a name was taken again in a folder
constexpr uint8_t DIRECTORY_BIT = 1;
constexpr uint8_t KEPT_BIT = 2;
constexpr uint8_t ENCRYPTED_BIT = 4;
constexpr uint8_t UNSUPPORTED_BIT = 8;
constexpr uint8_t MEMBER_BIT = 16;
constexpr uint8_t NAME_CUT_BIT = 32;  // the name is the start of the key, without the number

void put_number(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

bool take_number(std::string_view& in, uint64_t& value, int bytes) {
  if (in.size() < static_cast<size_t>(bytes)) return false;
  value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t{static_cast<unsigned char>(in[static_cast<size_t>(i)])} << (8 * i);
  in.remove_prefix(static_cast<size_t>(bytes));
  return true;
}

// A folder's key in the stores: its place, eight bytes in the order of their
// value, so that a folder's entries lie together.
std::string folder_key(size_t folder) {
  std::string key(8, '\0');
  for (int i = 0; i < 8; ++i) key[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint64_t>(folder) >> (56 - 8 * i));
  return key;
}

std::string entry_prefix(size_t folder) { return std::string(1, ENTRY) + folder_key(folder); }

}  // namespace

// A directory's node holds the place of its folder as what finds it.
std::string content_node_bytes(const ContentNode& node, std::string_view key) {
  std::string out;
  const bool name_cut = !node.name.empty() && node.name != key && key.starts_with(node.name);
  uint8_t flags = 0;
  if (name_cut) flags |= NAME_CUT_BIT;
  if (node.directory) flags |= DIRECTORY_BIT;
  if (node.kept) flags |= KEPT_BIT;
  if (node.encrypted) flags |= ENCRYPTED_BIT;
  if (node.unsupported_method) flags |= UNSUPPORTED_BIT;
  if (node.member_at) flags |= MEMBER_BIT;
  out.push_back(static_cast<char>(flags));
  out.push_back(static_cast<char>(node.attributes));
  put_number(out, node.size, 4);
  put_number(out, node.time, 2);
  put_number(out, node.date, 2);
  if (node.member_at) put_number(out, *node.member_at, 8);
  if (name_cut) put_number(out, node.name.size(), 4);
  put_number(out, node.pieces.size(), 4);
  for (const auto& piece : node.pieces) {
    out.push_back(piece.in_container ? 1 : 0);
    put_number(out, piece.offset, 8);
    put_number(out, piece.length, 8);
  }
  return out;
}

bool content_node_from(std::string_view bytes, ContentNode& node, std::string_view key) {
  node = {};
  node.name = key;
  uint64_t flags = 0;
  uint64_t attributes = 0;
  uint64_t size = 0;
  uint64_t time = 0;
  uint64_t date = 0;
  uint64_t pieces = 0;
  if (!take_number(bytes, flags, 1) || !take_number(bytes, attributes, 1) || !take_number(bytes, size, 4) ||
      !take_number(bytes, time, 2) || !take_number(bytes, date, 2)) {
    return false;
  }
  node.directory = (flags & DIRECTORY_BIT) != 0;
  node.kept = (flags & KEPT_BIT) != 0;
  node.encrypted = (flags & ENCRYPTED_BIT) != 0;
  node.unsupported_method = (flags & UNSUPPORTED_BIT) != 0;
  node.attributes = static_cast<uint8_t>(attributes);
  node.size = static_cast<uint32_t>(size);
  node.time = static_cast<uint16_t>(time);
  node.date = static_cast<uint16_t>(date);
  if (flags & MEMBER_BIT) {
    uint64_t member = 0;
    if (!take_number(bytes, member, 8)) return false;
    node.member_at = member;
  }
  if (flags & NAME_CUT_BIT) {
    uint64_t length = 0;
    if (!take_number(bytes, length, 4) || length > key.size()) return false;
    node.name.resize(static_cast<size_t>(length));
  }
  if (!take_number(bytes, pieces, 4) || pieces > bytes.size() / 17) return false;
  node.pieces.resize(static_cast<size_t>(pieces));
  for (auto& piece : node.pieces) {
    uint64_t in_container = 0;
    if (!take_number(bytes, in_container, 1) || !take_number(bytes, piece.offset, 8) ||
        !take_number(bytes, piece.length, 8)) {
      return false;
    }
    piece.in_container = in_container != 0;
  }
  return bytes.empty();
}

struct ContentTree::Folder {
  size_t index = 0;   // its node's
  size_t parent = 0;  // its place in folders_
  ContentNode node;
  std::unordered_map<std::string, size_t> folders_by_name;  // by the container's own names, while it is built
  std::shared_ptr<const SortedRun> listing;                 // once finished: its entries by key, each with its DOS name
};

struct ContentTree::Pending {
  size_t folder = 0;
  std::string key;
  size_t index = 0;
  ContentNode node;
};

ContentTree::ContentTree()
    : entries_(std::make_shared<SortedStore>()), dos_names_(std::make_shared<SortedStore>()) {
  folders_.emplace_back();
  folders_[ROOT].node.directory = true;
  folders_[ROOT].node.attributes = ATTR_DIRECTORY;
  folder_at_[ROOT] = ROOT;
}

ContentTree::ContentTree(ContentTree&&) noexcept = default;
ContentTree& ContentTree::operator=(ContentTree&&) noexcept = default;
ContentTree::~ContentTree() = default;

// A blank and a number tell apart entries of one name; aliases drop the
// blank. A number is counted under the name it was added to, and a key made
// with one counts as taken like any other.
std::string ContentTree::unique_key(size_t folder, const std::string& name) {
  const std::string prefix = entry_prefix(folder);
  std::string key = name;
  if (!entries_->contains(prefix + key)) return key;
  const std::string count_key = std::string(1, COUNT) + folder_key(folder) + name;
  std::string counted;
  uint64_t count = 0;
  if (entries_->get(count_key, counted)) {
    std::string_view bytes = counted;
    static_cast<void>(take_number(bytes, count, 8));
  }
  do {
    key = name + ' ' + std::to_string(++count);
  } while (entries_->contains(prefix + key));
  counted.clear();
  put_number(counted, count, 8);
  entries_->put(count_key, counted);
  return key;
}

void ContentTree::store_pending() {
  if (!pending_) return;
  entries_->put(entry_prefix(pending_->folder) + pending_->key, content_node_bytes(pending_->node, pending_->key));
  pending_.reset();
}

size_t ContentTree::add(size_t folder, const std::string& name, bool directory) {
  store_pending();
  const std::string key = unique_key(folder, name);
  const size_t index = nodes_++;
  if (!directory) {
    pending_ = std::make_unique<Pending>();
    pending_->folder = folder;
    pending_->key = key;
    pending_->index = index;
    pending_->node.name = name;
    return index;
  }
  const size_t place = folders_.size();
  folders_.emplace_back();
  Folder& made = folders_.back();
  made.index = index;
  made.parent = folder;
  made.node.name = name;
  made.node.directory = true;
  made.node.attributes = ATTR_DIRECTORY;
  folder_at_[index] = place;
  folders_[folder].folders_by_name.emplace(name, place);
  ContentNode entry;
  entry.name = name;
  entry.directory = true;
  entry.member_at = place;
  entries_->put(entry_prefix(folder) + key, content_node_bytes(entry, key));
  return index;
}

size_t ContentTree::folder(std::span<const std::string> names) {
  size_t at = ROOT;
  for (const auto& name : names) {
    const auto found = folders_[at].folders_by_name.find(name);
    at = found != folders_[at].folders_by_name.end() ? found->second : folder_at_.at(add(at, name, true));
  }
  return folders_[at].index;
}

size_t ContentTree::add_file(size_t folder, const std::string& name) { return add(folder_at_.at(folder), name, false); }

ContentNode& ContentTree::node(size_t index) {
  if (pending_ && pending_->index == index) return pending_->node;
  return folders_[folder_at_.at(index)].node;
}

// The entries of a folder by key, each given its DOS name: its node's bytes
// after the name and a zero byte. Entries that got no DOS name are left out.
std::shared_ptr<const SortedRun> ContentTree::listing_of(size_t folder) {
  const std::string prefix = entry_prefix(folder);
  const auto names = FolderAliases(dos_names_, folder_key(folder)).names_for(*entries_, prefix);
  if (!names) return nullptr;
  RunWriter listing;
  auto entry = entries_->seek(prefix);
  for (RunCursor named(names, {}); named.valid(); named.next()) {
    while (entry.valid() && entry.key().starts_with(prefix) && entry.key().substr(prefix.size()) < named.key()) {
      entry.next();
    }
    if (!entry.valid() || !entry.key().starts_with(prefix) || entry.key().substr(prefix.size()) != named.key()) {
      continue;
    }
    listing.add(named.key(), std::string(named.value()).append(1, '\0').append(entry.value()));
  }
  return listing.finish();
}

void ContentTree::finish() {
  store_pending();
  for (size_t folder = 0; folder < folders_.size(); ++folder) {
    folders_[folder].listing = listing_of(folder);
    folders_[folder].folders_by_name.clear();
  }
  entries_->freeze();
  dos_names_->freeze();
}

std::optional<ContentTree::Found> ContentTree::walk(const DosPath& path, std::vector<std::string>* names) const {
  size_t folder = ROOT;
  Found found{folders_[ROOT].node, ROOT};
  for (const auto& name : path) {
    if (!found.folder) return std::nullopt;
    const auto key = FolderAliases(dos_names_, folder_key(folder)).host_name_of(name);
    std::string value;
    if (!key || !entries_->get(entry_prefix(folder) + *key, value) || !content_node_from(value, found.node, *key)) {
      return std::nullopt;
    }
    if (names) names->push_back(found.node.name);
    found.folder.reset();
    if (found.node.directory) {
      folder = static_cast<size_t>(*found.node.member_at);
      if (folder >= folders_.size()) return std::nullopt;
      found = {folders_[folder].node, folder};
    }
  }
  return found;
}

std::optional<ContentTree::Found> ContentTree::find(const DosPath& path) const { return walk(path, nullptr); }

std::optional<std::vector<std::string>> ContentTree::own_names(const DosPath& path) const {
  std::vector<std::string> names;
  if (!walk(path, &names)) return std::nullopt;
  return names;
}

// A folder's entries as its listing gives them: a subfolder with its own
// node's attributes, date and time.
class ContentTree::Listing : public DirListing {
 public:
  Listing(const ContentTree& tree, std::shared_ptr<const SortedRun> entries)
      : tree_(tree), next_(std::move(entries), {}) {}

  bool next(DirEntry& entry) override {
    for (; next_.valid(); next_.next()) {
      const std::string_view value = next_.value();
      const size_t end = value.find('\0');
      ContentNode node;
      if (end == std::string_view::npos || !content_node_from(value.substr(end + 1), node, next_.key())) continue;
      if (node.directory && node.member_at && *node.member_at < tree_.folders_.size()) {
        std::string name = std::move(node.name);
        node = tree_.folders_[static_cast<size_t>(*node.member_at)].node;
        node.name = std::move(name);
      }
      entry = {std::string(value.substr(0, end)),
               node.attributes,
               node.directory ? 0 : node.size,
               node.time,
               node.date,
               std::move(node.name)};
      next_.next();
      return true;
    }
    return false;
  }

 private:
  const ContentTree& tree_;
  RunCursor next_;
};

std::unique_ptr<DirListing> ContentTree::listing(size_t folder) const {
  return std::make_unique<Listing>(*this, folder < folders_.size() ? folders_[folder].listing : nullptr);
}

ContentNode* content_member_add(ContentTree& tree, const ContentMember& member) {
  std::vector<std::string> names = content_path_names(member.path);
  if (member.directory) {
    ContentNode& folder = tree.node(tree.folder(names));
    folder.time = member.time;
    folder.date = member.date;
    return nullptr;
  }
  if (names.empty()) return nullptr;
  const std::string leaf = names.back();
  names.pop_back();
  ContentNode& node = tree.node(tree.add_file(tree.folder(names), leaf));
  node.attributes = static_cast<uint8_t>(ATTR_ARCHIVE | member.attributes);
  node.size = static_cast<uint32_t>(std::min<uint64_t>(member.size, UINT32_MAX));
  node.time = member.time;
  node.date = member.date;
  return &node;
}

namespace {

class PiecesStore : public SectorStore {
 public:
  PiecesStore(std::vector<ContentPiece> pieces, std::shared_ptr<SectorStore> container,
              std::shared_ptr<SectorStore> spool)
      : pieces_(std::move(pieces)), container_(std::move(container)), spool_(std::move(spool)) {
    for (const auto& piece : pieces_) {
      starts_.push_back(size_);
      size_ += piece.length;
    }
  }

  uint64_t size() const override { return size_; }
  bool writable() const override { return false; }
  bool read(uint64_t offset, std::span<uint8_t> into) const override {
    if (!contains(offset, into.size())) return false;
    size_t i = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
    for (size_t done = 0; done < into.size(); ++i) {
      const ContentPiece& piece = pieces_[i - 1];
      const uint64_t within = offset + done - starts_[i - 1];
      const auto n = static_cast<size_t>(std::min<uint64_t>(piece.length - within, into.size() - done));
      const SectorStore& from = piece.in_container ? *container_ : *spool_;
      if (!from.read(piece.offset + within, into.subspan(done, n))) return false;
      done += n;
    }
    return true;
  }
  bool write(uint64_t, std::span<const uint8_t>) override { return false; }

 private:
  std::vector<ContentPiece> pieces_;
  std::vector<uint64_t> starts_;
  uint64_t size_ = 0;
  std::shared_ptr<SectorStore> container_;
  std::shared_ptr<SectorStore> spool_;
};

// "." and ".." of a subfolder, then its entries.
class DotsFirst : public DirListing {
 public:
  DotsFirst(std::vector<DirEntry> dots, std::unique_ptr<DirListing> entries)
      : dots_(std::move(dots)), entries_(std::move(entries)) {}
  bool next(DirEntry& entry) override {
    if (dot_ < dots_.size()) {
      entry = dots_[dot_++];
      return true;
    }
    return entries_->next(entry);
  }

 private:
  std::vector<DirEntry> dots_;
  size_t dot_ = 0;
  std::unique_ptr<DirListing> entries_;
};

class ContentDrive : public DosDrive {
 public:
  ContentDrive(ContentTree tree, std::shared_ptr<SectorStore> container, std::shared_ptr<SectorStore> spool,
               MemberReader member_reader)
      : tree_(std::move(tree)),
        container_(std::move(container)),
        spool_(std::move(spool)),
        member_reader_(std::move(member_reader)) {}

  DosError allocation(DriveAllocation& answer) override {
    answer = {1, static_cast<uint16_t>(512), 0, CONTENT_MEDIA};
    return DosError::none;
  }

  DosError list(const DosPath& directory, std::vector<DirEntry>& entries) override {
    std::unique_ptr<DirListing> listed;
    if (const DosError e = listing(directory, listed); e != DosError::none) return e;
    entries.clear();
    for (DirEntry entry; listed->next(entry);) entries.push_back(std::move(entry));
    return DosError::none;
  }

  DosError listing(const DosPath& directory, std::unique_ptr<DirListing>& listing) override {
    const auto* found = find(directory);
    if (!found || !found->folder) return DosError::path_not_found;
    std::vector<DirEntry> dots;
    if (!directory.empty()) {
      for (const char* name : {".", ".."}) {
        dots.push_back({name, ATTR_DIRECTORY, 0, found->node.time, found->node.date, {}});
      }
    }
    listing = std::make_unique<DotsFirst>(std::move(dots), tree_.listing(*found->folder));
    return DosError::none;
  }

  DosError get_attributes(const DosPath& path, uint8_t& attributes) override {
    const auto* found = find(path);
    if (!found) return DosError::file_not_found;
    attributes = found->node.attributes;
    return DosError::none;
  }

  DosError set_attributes(const DosPath&, uint8_t) override { return DosError::inside_archive; }

  DosError open(const DosPath& path, OpenMode mode, std::unique_ptr<DosFile>& file) override {
    if (mode != OpenMode::read) return DosError::inside_archive;
    DosError error = DosError::none;
    auto store = content_of(path, error);
    if (!store) return error;
    file = open_store_file(std::move(store));
    return DosError::none;
  }

  std::shared_ptr<SectorStore> file_store(const DosPath& path, bool) override {
    DosError ignored = DosError::none;
    return content_of(path, ignored);
  }

  std::vector<std::string> own_names(const DosPath& path) override {
    auto names = tree_.own_names(path);
    return names ? *names : DosDrive::own_names(path);
  }

 private:
  std::shared_ptr<SectorStore> content_of(const DosPath& path, DosError& error) const {
    const auto* found = find(path);
    if (!found) {
      error = DosError::file_not_found;
      return nullptr;
    }
    const ContentNode& node = found->node;
    if (!node.directory && (node.encrypted || node.unsupported_method)) {
      error = node.encrypted ? DosError::encrypted : DosError::unsupported_method;
      return nullptr;
    }
    if (!node.directory && node.member_at && member_reader_) {
      auto store = member_reader_(*node.member_at, node.size);
      if (!store) error = DosError::read_fault;
      return store;
    }
    if (node.directory || !node.kept) {
      error = DosError::access_denied;
      return nullptr;
    }
    return pieces_store(node.pieces, container_, spool_);
  }

  // The walk asks for one path several times in a row (its attributes, its
  // bytes, whether it is a container): the last answer is kept.
  const ContentTree::Found* find(const DosPath& path) const {
    if (!last_found_ || last_path_ != path) {
      last_found_ = tree_.find(path);
      last_path_ = path;
    }
    return last_found_ ? &*last_found_ : nullptr;
  }

  ContentTree tree_;
  std::shared_ptr<SectorStore> container_;
  std::shared_ptr<SectorStore> spool_;
  MemberReader member_reader_;
  mutable DosPath last_path_;
  mutable std::optional<ContentTree::Found> last_found_;
};

}  // namespace

std::shared_ptr<SectorStore> pieces_store(const std::vector<ContentPiece>& pieces,
                                          const std::shared_ptr<SectorStore>& container,
                                          const std::shared_ptr<SectorStore>& spool) {
  if (pieces.size() == 1) {
    return std::make_shared<StoreWindow>(pieces[0].in_container ? container : spool, pieces[0].offset,
                                         pieces[0].length);
  }
  return std::make_shared<PiecesStore>(pieces, container, spool);
}

std::unique_ptr<DosDrive> make_content_drive(ContentTree tree, std::shared_ptr<SectorStore> container,
                                             std::shared_ptr<SectorStore> spool, MemberReader member_reader) {
  return std::make_unique<ContentDrive>(std::move(tree), std::move(container), std::move(spool),
                                        std::move(member_reader));
}

}  // namespace rs
