#include "host/images/decoders/qcow_image.h"

#include <libqcow.h>

#include "host/images/decoders/content_marks.h"
#include "host/images/decoders/library_error.h"

namespace rs {

namespace {

std::string reason_of(libqcow_error_t*& error, const std::string& fallback) {
  return library_reason(error, libqcow_error_sprint, libqcow_error_free, fallback);
}

class QcowStore : public SectorStore {
 public:
  QcowStore() = default;
  QcowStore(const QcowStore&) = delete;
  QcowStore& operator=(const QcowStore&) = delete;
  ~QcowStore() override {
    if (!file_) return;
    libqcow_file_close(file_, nullptr);
    libqcow_file_free(&file_, nullptr);
  }

  bool open(const ImageSource& source, std::string& error) {
    libqcow_error_t* failure = nullptr;
    if (libqcow_file_initialize(&file_, &failure) != 1) {
      error = reason_of(failure, "libqcow cannot start");
      return false;
    }
    if (libqcow_file_open(file_, source.proc_path().c_str(), LIBQCOW_OPEN_READ, &failure) != 1) {
      error = "a damaged image: " + reason_of(failure, "libqcow cannot read it");
      return false;
    }
    uint32_t encryption = LIBQCOW_ENCRYPTION_METHOD_NONE;
    if (libqcow_file_get_encryption_method(file_, &encryption, nullptr) == 1 &&
        encryption != LIBQCOW_ENCRYPTION_METHOD_NONE) {
      error = "it is encrypted";
      return false;
    }
    size_t backing = 0;
    if (libqcow_file_get_utf8_backing_filename_size(file_, &backing, nullptr) == 1 && backing > 1) {
      error = "it holds only changes to a backing file, which is not read";
      return false;
    }
    size64_t size = 0;
    if (libqcow_file_get_media_size(file_, &size, &failure) != 1) {
      error = "a damaged image: " + reason_of(failure, "it gives no size");
      return false;
    }
    size_ = size;
    return true;
  }

  uint64_t size() const override { return size_; }
  bool writable() const override { return false; }
  [[nodiscard]] bool write(uint64_t, std::span<const uint8_t>) override { return false; }
  [[nodiscard]] bool read(uint64_t offset, std::span<uint8_t> into) const override {
    if (!contains(offset, into.size())) return false;
    size_t done = 0;
    while (done < into.size()) {
      const ssize_t got = libqcow_file_read_buffer_at_offset(file_, into.data() + done, into.size() - done,
                                                              static_cast<off64_t>(offset + done), nullptr);
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  libqcow_file_t* file_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace

bool qcow_recognised(const SectorStore& file) { return holds_at(file, 0, "QFI\xFB"); }

std::shared_ptr<SectorStore> open_qcow_image(const std::shared_ptr<ImageSource>& source, std::string& error) {
  auto store = std::make_shared<QcowStore>();
  if (!store->open(*source, error)) return nullptr;
  return store;
}

}  // namespace rs
