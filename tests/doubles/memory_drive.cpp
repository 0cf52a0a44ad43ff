#include "doubles/memory_drive.h"

#include <algorithm>

#include "doubles/memory_store.h"

namespace rs {

struct MemoryDrive::Node {
  std::string name;
  uint8_t attributes = 0;
  std::vector<uint8_t> data;
  std::vector<std::unique_ptr<Node>> children;

  Node* child(std::string_view wanted) const {
    for (const auto& c : children) {
      if (c->name == wanted) return c.get();
    }
    return nullptr;
  }
};

namespace {

DosPath split(std::string_view path) {
  DosPath names;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('\\', start), path.size());
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace

class MemoryDrive::File : public DosFile {
 public:
  File(MemoryDrive& drive, Node* parent, std::string name, Node* node, OpenMode mode)
      : drive_(drive), parent_(parent), name_(std::move(name)), node_(node), mode_(mode) {
    if (mode == OpenMode::read) data_ = node->data;
  }

  DosError read(std::span<uint8_t> into, size_t& count) override {
    count = std::min(into.size(), data_.size() - std::min(data_.size(), position_));
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), count, into.begin());
    position_ += count;
    return DosError::none;
  }

  DosError seek(SeekOrigin origin, int64_t offset, uint64_t& position) override {
    if (mode_ != OpenMode::read) return DosFile::seek(origin, offset, position);
    if (!seek_target(origin, offset, position_, data_.size(), position)) return DosError::invalid_function;
    position_ = static_cast<size_t>(position);
    return DosError::none;
  }

  DosError write(std::span<const uint8_t> from, size_t& count) override {
    if (mode_ == OpenMode::read) return DosError::access_denied;
    count = drive_.take_write_budget(from.size());
    auto& target = mode_ == OpenMode::replace ? data_ : node_->data;
    target.insert(target.end(), from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count));
    return DosError::none;
  }

  DosError close() override {
    if (mode_ != OpenMode::replace) return DosError::none;
    if (!node_) {
      auto node = std::make_unique<Node>();
      node->name = name_;
      node->attributes = ATTR_ARCHIVE;
      node_ = node.get();
      parent_->children.push_back(std::move(node));
    }
    node_->data = std::move(data_);
    return DosError::none;
  }

  void abandon() override {}

 private:
  MemoryDrive& drive_;
  Node* parent_;
  std::string name_;
  Node* node_;
  OpenMode mode_;
  std::vector<uint8_t> data_;
  size_t position_ = 0;
};

MemoryDrive::MemoryDrive(uint8_t media_descriptor)
    : root_(std::make_unique<Node>()), media_descriptor_(media_descriptor) {
  root_->attributes = ATTR_DIRECTORY;
}

MemoryDrive::~MemoryDrive() = default;

MemoryDrive::Node* MemoryDrive::find(const DosPath& path) const {
  Node* node = root_.get();
  for (const auto& name : path) {
    if (!(node->attributes & ATTR_DIRECTORY)) return nullptr;
    node = node->child(name);
    if (!node) return nullptr;
  }
  return node;
}

MemoryDrive::Node* MemoryDrive::make_parent(std::string_view path, std::string& leaf) {
  DosPath names = split(path);
  leaf = names.empty() ? std::string() : names.back();
  if (!names.empty()) names.pop_back();
  Node* node = root_.get();
  for (const auto& name : names) {
    Node* next = node->child(name);
    if (!next) {
      auto created = std::make_unique<Node>();
      created->name = name;
      created->attributes = ATTR_DIRECTORY;
      next = created.get();
      node->children.push_back(std::move(created));
    }
    node = next;
  }
  return node;
}

void MemoryDrive::add_file(std::string_view path, std::vector<uint8_t> content, uint8_t attributes) {
  std::string leaf;
  Node* parent = make_parent(path, leaf);
  Node* node = parent->child(leaf);
  if (!node) {
    auto created = std::make_unique<Node>();
    created->name = leaf;
    node = created.get();
    parent->children.push_back(std::move(created));
  }
  node->attributes = attributes;
  node->data = std::move(content);
}

void MemoryDrive::add_directory(std::string_view path, uint8_t attributes) {
  std::string leaf;
  Node* parent = make_parent(path, leaf);
  if (Node* existing = parent->child(leaf)) {
    existing->attributes = attributes | ATTR_DIRECTORY;
    return;
  }
  auto created = std::make_unique<Node>();
  created->name = leaf;
  created->attributes = attributes | ATTR_DIRECTORY;
  parent->children.push_back(std::move(created));
}

void MemoryDrive::add_label(std::string_view label) {
  auto created = std::make_unique<Node>();
  created->name = std::string(label);
  created->attributes = ATTR_VOLUME_LABEL;
  root_->children.insert(root_->children.begin(), std::move(created));
}

std::optional<std::vector<uint8_t>> MemoryDrive::content(std::string_view path) const {
  Node* node = find(split(path));
  if (!node || (node->attributes & ATTR_DIRECTORY)) return std::nullopt;
  return node->data;
}

std::optional<uint8_t> MemoryDrive::attributes_of(std::string_view path) const {
  Node* node = find(split(path));
  if (!node) return std::nullopt;
  return node->attributes;
}

size_t MemoryDrive::take_write_budget(size_t wanted) {
  if (!write_limit_) return wanted;
  const size_t granted = std::min(wanted, *write_limit_);
  *write_limit_ -= granted;
  return granted;
}

DosError MemoryDrive::allocation(DriveAllocation& answer) {
  if (not_ready_) return DosError::not_ready;
  answer = {4, 512, 1000, media_descriptor_};
  return DosError::none;
}

DosError MemoryDrive::list(const DosPath& directory, std::vector<DirEntry>& entries) {
  if (not_ready_) return DosError::not_ready;
  Node* node = find(directory);
  if (!node || !(node->attributes & ATTR_DIRECTORY)) return DosError::path_not_found;
  entries.clear();
  if (!directory.empty()) {
    entries.push_back({".", ATTR_DIRECTORY, 0, 0, 0, {}});
    entries.push_back({"..", ATTR_DIRECTORY, 0, 0, 0, {}});
  }
  for (const auto& child : node->children) {
    const bool directory_entry = child->attributes & ATTR_DIRECTORY;
    entries.push_back({child->name, child->attributes,
                       directory_entry ? 0u : static_cast<uint32_t>(child->data.size()), 0, 0, {}});
  }
  return DosError::none;
}

DosError MemoryDrive::get_attributes(const DosPath& path, uint8_t& attributes) {
  if (not_ready_) return DosError::not_ready;
  Node* node = find(path);
  if (!node || (node->attributes & ATTR_VOLUME_LABEL)) return DosError::file_not_found;
  attributes = node->attributes;
  return DosError::none;
}

DosError MemoryDrive::set_attributes(const DosPath& path, uint8_t attributes) {
  if (not_ready_) return DosError::not_ready;
  if (write_protected_) return DosError::write_protected;
  Node* node = find(path);
  if (!node || (node->attributes & (ATTR_VOLUME_LABEL | ATTR_DIRECTORY))) return DosError::file_not_found;
  node->attributes = attributes;
  return DosError::none;
}

DosError MemoryDrive::open(const DosPath& path, OpenMode mode, std::unique_ptr<DosFile>& file) {
  if (not_ready_) return DosError::not_ready;
  if (path.empty()) return DosError::access_denied;
  DosPath parent_path(path.begin(), path.end() - 1);
  Node* parent = find(parent_path);
  if (!parent || !(parent->attributes & ATTR_DIRECTORY)) return DosError::path_not_found;
  Node* node = parent->child(path.back());
  if (node && (node->attributes & (ATTR_DIRECTORY | ATTR_VOLUME_LABEL))) return DosError::access_denied;
  if (mode == OpenMode::read) {
    if (!node) return DosError::file_not_found;
  } else {
    if (write_protected_) return DosError::write_protected;
    if (node && (node->attributes & ATTR_READ_ONLY)) return DosError::access_denied;
    if (mode == OpenMode::create) {
      if (!node) {
        auto created = std::make_unique<Node>();
        created->name = path.back();
        created->attributes = ATTR_ARCHIVE;
        node = created.get();
        parent->children.push_back(std::move(created));
      }
      node->data.clear();
    }
  }
  file = std::make_unique<File>(*this, parent, path.back(), node, mode);
  return DosError::none;
}

std::shared_ptr<SectorStore> MemoryDrive::file_store(const DosPath& path, bool writable) {
  static_cast<void>(writable);
  const Node* node = find(path);
  if (not_ready_ || !node || (node->attributes & (ATTR_DIRECTORY | ATTR_VOLUME_LABEL))) return nullptr;
  return std::make_shared<MemoryStore>(node->data, false);
}

}  // namespace rs
