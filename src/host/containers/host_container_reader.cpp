#include "host/containers/host_container_reader.h"

#include <algorithm>

#include "host/containers/archive_content.h"
#include "host/containers/compressed_file.h"
#include "host/containers/container_drive.h"
#include "host/containers/container_format.h"
#include "host/containers/disk_image_content.h"
#include "host/containers/zip_directory.h"

namespace rs {

namespace {

// A file's bytes for the format check: the first ones from what the caller
// read, the file itself opened only when more are needed.
class CheckedFile : public SectorStore {
 public:
  CheckedFile(DosDrive& drive, const DosPath& path, uint64_t size, std::span<const uint8_t> head)
      : drive_(drive), path_(path), size_(size), head_(head) {}

  uint64_t size() const override { return size_; }
  bool writable() const override { return false; }
  bool read(uint64_t offset, std::span<uint8_t> into) const override {
    if (!contains(offset, into.size())) return false;
    if (offset + into.size() <= head_.size()) {
      std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
      return true;
    }
    if (!file_) file_ = drive_.file_store(path_, false);
    return file_ && file_->read(offset, into);
  }
  bool write(uint64_t, std::span<const uint8_t>) override { return false; }

 private:
  DosDrive& drive_;
  const DosPath& path_;
  uint64_t size_;
  std::span<const uint8_t> head_;
  mutable std::shared_ptr<SectorStore> file_;
};

// Where a container file lies on the host, its `inside` naming it: a host
// file as itself; a file of an image, or of another container, below it.
std::optional<HostPlace> place_of(DosDrive& drive, const DosPath& path) {
  auto place = drive.host_place(path);
  if (!place || (!place->path.empty() && place->image.empty() && place->inside.empty())) return place;
  if (place->inside.empty()) {
    for (const auto& name : path) place->inside.append(place->inside.empty() ? "" : "\\").append(name);
  }
  return place;
}

class HostContainerReader : public ContainerReader {
 public:
  explicit HostContainerReader(std::function<FatStamp()> clock) : clock_(std::move(clock)) {}

  bool holds_container(DosDrive& drive, const DosPath& path, std::span<const uint8_t> head, uint32_t size) override {
    const CheckedFile file(drive, path, size, head.first(std::min<size_t>(head.size(), size)));
    return container_format(file, size, {}) != ContainerFormat::none;
  }

  OpenedContainer open(DosDrive& drive, const DosPath& path) override {
    const auto* outer = dynamic_cast<const ContainerDrive*>(&drive);
    const bool outer_archived = outer && outer->archived();
    OpenedContainer opened;
    opened.read = ContainerRead::damaged;
    auto file = drive.file_store(path, false);
    if (!file) return opened;
    const ContainerFormat format = container_format(*file, file->size(), {});
    auto budget = std::make_shared<ExpansionBudget>(file->size(), outer ? outer->budget() : nullptr);
    bool archived = true;
    switch (format) {
      case ContainerFormat::none:
        return opened;
      case ContainerFormat::archive:
      case ContainerFormat::szdd:
      case ContainerFormat::kwaj: {
        const auto zip = format == ContainerFormat::archive ? read_zip_directory(*file) : std::nullopt;
        ContentRead content = zip ? read_zip(file, *zip, *budget)
                              : format == ContainerFormat::archive
                                  ? read_archive(file, path.back(), *budget)
                                  : read_compressed_file(file, path.back(), format, *budget);
        opened.drive = std::move(content.drive);
        opened.read = content.read;
        break;
      }
      case ContainerFormat::floppy:
      case ContainerFormat::hard_disk: {
        archived = outer_archived;
        if (!archived) file = drive.file_store(path, true);
        if (!file) return opened;
        opened = read_disk_image(file, format, clock_);
        break;
      }
    }
    if (opened.drive) {
      opened.drive =
          std::make_unique<ContainerDrive>(std::move(opened.drive), archived, budget, place_of(drive, path));
    }
    return opened;
  }

 private:
  std::function<FatStamp()> clock_;
};

}  // namespace

std::unique_ptr<ContainerReader> make_container_reader(std::function<FatStamp()> clock) {
  return std::make_unique<HostContainerReader>(std::move(clock));
}

}  // namespace rs
