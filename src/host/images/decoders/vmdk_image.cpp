#include "host/images/decoders/vmdk_image.h"

#include <libvmdk.h>

#include <vector>

#include "host/images/decoders/content_marks.h"
#include "host/images/decoders/decoded_store.h"
#include "host/images/decoders/library_error.h"

namespace rs {

namespace {

std::string reason_of(libvmdk_error_t*& error, const std::string& fallback) {
  return library_reason(error, libvmdk_error_sprint, libvmdk_error_free, fallback);
}

// A sparse extent with its descriptor inside it (or none) starts with one of
// these; a descriptor of its own is text.
bool sparse_extent(const SectorStore& file) { return holds_at(file, 0, "KDMV") || holds_at(file, 0, "COWD"); }

struct Extent {
  int type = 0;
  std::string name;
};

std::vector<Extent> extents_of(libvmdk_handle_t* handle) {
  std::vector<Extent> extents;
  int count = 0;
  if (libvmdk_handle_get_number_of_extents(handle, &count, nullptr) != 1) return extents;
  for (int i = 0; i < count; ++i) {
    libvmdk_extent_descriptor_t* descriptor = nullptr;
    if (libvmdk_handle_get_extent_descriptor(handle, i, &descriptor, nullptr) != 1) return {};
    Extent extent;
    size_t size = 0;
    libvmdk_extent_descriptor_get_type(descriptor, &extent.type, nullptr);
    if (libvmdk_extent_descriptor_get_utf8_filename_size(descriptor, &size, nullptr) == 1 && size > 1) {
      std::vector<uint8_t> name(size);
      if (libvmdk_extent_descriptor_get_utf8_filename(descriptor, name.data(), name.size(), nullptr) == 1) {
        extent.name.assign(name.begin(), name.end() - 1);
      }
    }
    libvmdk_extent_descriptor_free(&descriptor, nullptr);
    extents.push_back(extent);
  }
  return extents;
}

bool has_parent(libvmdk_handle_t* handle) {
  size_t size = 0;
  return libvmdk_handle_get_utf8_parent_filename_size(handle, &size, nullptr) == 1 && size > 1;
}

class VmdkStore : public DecodedStore {
 public:
  VmdkStore() = default;
  VmdkStore(const VmdkStore&) = delete;
  VmdkStore& operator=(const VmdkStore&) = delete;
  ~VmdkStore() override {
    if (handle_) {
      libvmdk_handle_close(handle_, nullptr);
      libvmdk_handle_free(&handle_, nullptr);
    }
    if (pool_) libbfio_pool_free(&pool_, nullptr);
  }

  bool open(const std::shared_ptr<ImageSource>& source, std::string& error) {
    libvmdk_error_t* failure = nullptr;
    if (libvmdk_handle_initialize(&handle_, &failure) != 1) {
      error = reason_of(failure, "libvmdk cannot start");
      return false;
    }
    if (libvmdk_handle_open(handle_, source->proc_path().c_str(), LIBVMDK_OPEN_READ, &failure) != 1) {
      error = "a damaged image: " + reason_of(failure, "libvmdk cannot read it");
      return false;
    }
    if (has_parent(handle_)) {
      error = "it holds only changes to another image, which is not read";
      return false;
    }
    if (!open_extents(source, error)) return false;
    size64_t size = 0;
    if (libvmdk_handle_get_media_size(handle_, &size, &failure) != 1) {
      error = "a damaged image: " + reason_of(failure, "it gives no size");
      return false;
    }
    size_ = size;
    return true;
  }

  uint64_t size() const override { return size_; }
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override {
    return read_through(offset, into, [this](std::span<uint8_t> piece, uint64_t at) {
      return libvmdk_handle_read_buffer_at_offset(handle_, piece.data(), piece.size(), static_cast<off64_t>(at),
                                                  nullptr);
    });
  }

 private:
  // The file of each extent, in the descriptor's order, given to libvmdk
  // open: the image itself for a sparse file, else the file beside it.
  bool open_extents(const std::shared_ptr<ImageSource>& source, std::string& error) {
    const std::vector<Extent> extents = extents_of(handle_);
    if (extents.empty()) {
      error = "a damaged image: it names no extent";
      return false;
    }
    const bool inside = sparse_extent(*source);
    if (inside && extents.size() != 1) {
      error = "a damaged image: a sparse file names " + std::to_string(extents.size()) + " extents";
      return false;
    }
    libbfio_error_t* failure = nullptr;
    if (libbfio_pool_initialize(&pool_, 0, 0, &failure) != 1) {
      libbfio_error_free(&failure);
      error = "libbfio cannot start";
      return false;
    }
    for (const Extent& extent : extents) {
      if (extent.type != LIBVMDK_EXTENT_TYPE_FLAT && extent.type != LIBVMDK_EXTENT_TYPE_SPARSE &&
          extent.type != LIBVMDK_EXTENT_TYPE_VMFS_FLAT && extent.type != LIBVMDK_EXTENT_TYPE_VMFS_SPARSE) {
        error = "its extent " + extent.name + " is not held in a file";
        return false;
      }
      auto file = inside ? source : source->beside(extent.name, error);
      if (!file || !add_to_pool(file, error)) return false;
    }
    libvmdk_error_t* refused = nullptr;
    if (libvmdk_handle_open_extent_data_files_file_io_pool(handle_, pool_, &refused) != 1) {
      error = "a damaged image: " + reason_of(refused, "libvmdk cannot read its extents");
      return false;
    }
    return true;
  }

  bool add_to_pool(const std::shared_ptr<ImageSource>& file, std::string& error) {
    libbfio_handle_t* handle = nullptr;
    const std::string path = file->proc_path();
    int entry = 0;
    const bool added = libbfio_file_initialize(&handle, nullptr) == 1 &&
                       libbfio_file_set_name(handle, path.c_str(), path.size(), nullptr) == 1 &&
                       libbfio_pool_append_handle(pool_, &entry, handle, LIBBFIO_OPEN_READ, nullptr) == 1;
    if (!added) {
      if (handle) libbfio_handle_free(&handle, nullptr);
      error = "libbfio cannot take " + file->name();
      return false;
    }
    files_.push_back(file);
    return true;
  }

  libvmdk_handle_t* handle_ = nullptr;
  libbfio_pool_t* pool_ = nullptr;
  std::vector<std::shared_ptr<ImageSource>> files_;  // what the pool's handles open by name
  uint64_t size_ = 0;
};

}  // namespace

bool vmdk_recognised(const SectorStore& file) {
  return sparse_extent(file) || holds_at(file, 0, "# Disk DescriptorFile");
}

std::shared_ptr<SectorStore> open_vmdk_image(const std::shared_ptr<ImageSource>& source, std::string& error) {
  auto store = std::make_shared<VmdkStore>();
  if (!store->open(source, error)) return nullptr;
  return store;
}

}  // namespace rs
