#include "host/containers/content_tree.h"

#include <algorithm>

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

ContentTree::ContentTree() {
  nodes_.emplace_back();
  nodes_[ROOT].directory = true;
  nodes_[ROOT].attributes = ATTR_DIRECTORY;
}

// A blank and a number tell apart entries of one name; aliases drop the blank.
size_t ContentTree::add(size_t folder, const std::string& name, bool directory) {
  auto& keys = nodes_[folder].keys;
  std::string key = name;
  while (!keys.emplace(key, 0).second) key = name + ' ' + std::to_string(++keys[name]);
  ContentNode node;
  node.name = name;
  node.key = std::move(key);
  node.directory = directory;
  node.attributes = directory ? ATTR_DIRECTORY : ATTR_ARCHIVE;
  nodes_.push_back(std::move(node));
  const size_t index = nodes_.size() - 1;
  nodes_[folder].children.push_back(index);
  if (directory) nodes_[folder].folders_by_name.emplace(name, index);
  return index;
}

size_t ContentTree::folder(std::span<const std::string> names) {
  size_t at = ROOT;
  for (const auto& name : names) {
    const auto found = nodes_[at].folders_by_name.find(name);
    at = found != nodes_[at].folders_by_name.end() ? found->second : add(at, name, true);
  }
  return at;
}

size_t ContentTree::add_file(size_t folder, const std::string& name) { return add(folder, name, false); }

void ContentTree::finish() {
  for (auto& folder : nodes_) {
    if (!folder.directory) continue;
    std::sort(folder.children.begin(), folder.children.end(),
              [&](size_t a, size_t b) { return nodes_[a].key < nodes_[b].key; });
    std::vector<std::string> keys;
    keys.reserve(folder.children.size());
    for (size_t child : folder.children) keys.push_back(nodes_[child].key);
    const std::vector<std::string> dos = dos_names_for(keys);
    std::vector<size_t> named;
    for (size_t i = 0; i < folder.children.size() && i < dos.size(); ++i) {
      if (dos[i].empty()) continue;
      nodes_[folder.children[i]].dos_name = dos[i];
      folder.by_dos_name.emplace(dos[i], folder.children[i]);
      named.push_back(folder.children[i]);
    }
    folder.children = std::move(named);
    folder.keys.clear();
    folder.folders_by_name.clear();
  }
}

std::optional<size_t> ContentTree::find(const DosPath& path) const {
  size_t at = ROOT;
  for (const auto& name : path) {
    if (!nodes_[at].directory) return std::nullopt;
    const auto found = nodes_[at].by_dos_name.find(name);
    if (found == nodes_[at].by_dos_name.end()) return std::nullopt;
    at = found->second;
  }
  return at;
}

std::optional<std::vector<std::string>> ContentTree::own_names(const DosPath& path) const {
  std::vector<std::string> names;
  size_t at = ROOT;
  for (const auto& name : path) {
    if (!nodes_[at].directory) return std::nullopt;
    const auto found = nodes_[at].by_dos_name.find(name);
    if (found == nodes_[at].by_dos_name.end()) return std::nullopt;
    at = found->second;
    names.push_back(nodes_[at].name);
  }
  return names;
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
    const auto at = tree_.find(directory);
    if (!at || !tree_.node(*at).directory) return DosError::path_not_found;
    const ContentNode& folder = tree_.node(*at);
    entries.clear();
    if (!directory.empty()) {
      for (const char* dots : {".", ".."}) entries.push_back({dots, ATTR_DIRECTORY, 0, folder.time, folder.date, {}});
    }
    for (size_t child : folder.children) {
      const ContentNode& node = tree_.node(child);
      entries.push_back(
          {node.dos_name, node.attributes, node.directory ? 0 : node.size, node.time, node.date, node.name});
    }
    return DosError::none;
  }

  DosError get_attributes(const DosPath& path, uint8_t& attributes) override {
    const auto at = tree_.find(path);
    if (!at) return DosError::file_not_found;
    attributes = tree_.node(*at).attributes;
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
    const auto at = tree_.find(path);
    if (!at) {
      error = DosError::file_not_found;
      return nullptr;
    }
    const ContentNode& node = tree_.node(*at);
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

  ContentTree tree_;
  std::shared_ptr<SectorStore> container_;
  std::shared_ptr<SectorStore> spool_;
  MemberReader member_reader_;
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
