#include "host/images/decoders/vhd_image.h"

#include <libvhdi.h>

#include <array>
#include <vector>

#include "host/images/decoders/content_marks.h"
#include "host/images/decoders/library_error.h"

namespace rs {

namespace {

using Identifier = std::array<uint8_t, 16>;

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

// Finds, checks and joins the parent of `child`, and the parents above it.
bool join_parents(VhdChain& chain, libvhdi_file_t* child, std::vector<std::shared_ptr<ImageSource>>& sources,
                  std::string& error) {
  while (differencing(child)) {
    if (sources.size() > VHD_MOST_PARENTS) {
      error = "its chain of parents is more than " + std::to_string(VHD_MOST_PARENTS) + " images deep";
      return false;
    }
    const std::string name = parent_name(child);
    if (name.empty()) {
      error = "it holds only changes to another image, and names none";
      return false;
    }
    std::shared_ptr<ImageSource> parent_source = sources.back()->beside(name, error);
    if (!parent_source) return false;
    for (const auto& known : sources) {
      if (known->same_file(*parent_source)) {
        error = "its chain of parents leads back to " + known->name();
        return false;
      }
    }
    libvhdi_file_t* parent = chain.open(*parent_source, error);
    if (!parent) {
      error = "its parent " + parent_source->name() + ": " + error;
      return false;
    }
    Identifier wanted{};
    Identifier found{};
    libvhdi_error_t* failure = nullptr;
    if (libvhdi_file_get_parent_identifier(child, wanted.data(), wanted.size(), &failure) != 1 ||
        libvhdi_file_get_identifier(parent, found.data(), found.size(), &failure) != 1 || wanted != found) {
      libvhdi_error_free(&failure);
      error = "its parent " + parent_source->name() + " is not the image it was made from";
      return false;
    }
    if (libvhdi_file_set_parent_file(child, parent, &failure) != 1) {
      error = "its parent " + parent_source->name() + ": " + reason_of(failure, "libvhdi cannot join it");
      return false;
    }
    sources.push_back(std::move(parent_source));
    child = parent;
  }
  return true;
}

class VhdStore : public SectorStore {
 public:
  VhdStore(std::unique_ptr<VhdChain> chain, uint64_t size) : chain_(std::move(chain)), size_(size) {}

  uint64_t size() const override { return size_; }
  bool writable() const override { return false; }
  [[nodiscard]] bool write(uint64_t, std::span<const uint8_t>) override { return false; }
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override {
    if (!contains(offset, into.size())) return false;
    size_t done = 0;
    while (done < into.size()) {
      const ssize_t got = libvhdi_file_read_buffer_at_offset(chain_->image(), into.data() + done, into.size() - done,
                                                              static_cast<off64_t>(offset + done), nullptr);
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  std::unique_ptr<VhdChain> chain_;
  uint64_t size_;
};

}  // namespace

bool vhd_recognised(const SectorStore& file) { return holds_at(file, 0, "conectix"); }

bool vhdx_recognised(const SectorStore& file) { return holds_at(file, 0, "vhdxfile"); }

std::shared_ptr<SectorStore> open_vhd_image(const std::shared_ptr<ImageSource>& source, std::string& error) {
  auto chain = std::make_unique<VhdChain>();
  libvhdi_file_t* image = chain->open(*source, error);
  if (!image) return nullptr;
  std::vector<std::shared_ptr<ImageSource>> sources{source};
  if (!join_parents(*chain, image, sources, error)) return nullptr;
  size64_t size = 0;
  libvhdi_error_t* failure = nullptr;
  if (libvhdi_file_get_media_size(image, &size, &failure) != 1) {
    error = "a damaged image: " + reason_of(failure, "it gives no size");
    return nullptr;
  }
  return std::make_shared<VhdStore>(std::move(chain), size);
}

}  // namespace rs
