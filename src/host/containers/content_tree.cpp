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

namespace {

class ContentDrive : public DosDrive {
 public:
  ContentDrive(ContentTree tree, std::shared_ptr<SectorStore> bytes) : tree_(std::move(tree)), bytes_(std::move(bytes)) {}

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
      for (const char* dots : {".", ".."}) entries.push_back({dots, ATTR_DIRECTORY, 0, folder.time, folder.date});
    }
    for (size_t child : folder.children) {
      const ContentNode& node = tree_.node(child);
      entries.push_back({node.dos_name, node.attributes, node.directory ? 0 : node.size, node.time, node.date});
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

 private:
  std::shared_ptr<SectorStore> content_of(const DosPath& path, DosError& error) const {
    const auto at = tree_.find(path);
    if (!at) {
      error = DosError::file_not_found;
      return nullptr;
    }
    const ContentNode& node = tree_.node(*at);
    if (node.directory || !node.kept) {
      error = node.encrypted ? DosError::encrypted : DosError::access_denied;
      return nullptr;
    }
    return std::make_shared<StoreWindow>(bytes_, node.offset, node.size);
  }

  ContentTree tree_;
  std::shared_ptr<SectorStore> bytes_;
};

}  // namespace

std::unique_ptr<DosDrive> make_content_drive(ContentTree tree, std::shared_ptr<SectorStore> bytes) {
  return std::make_unique<ContentDrive>(std::move(tree), std::move(bytes));
}

}  // namespace rs
