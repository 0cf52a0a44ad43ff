#include "host/containers/host_container_reader.h"

#include <algorithm>
#include <vector>

#include "host/containers/container_drive.h"
#include "host/containers/container_format.h"

namespace rs {

namespace {

// A file's bytes for the format check: the first ones from what the caller
// read, the others through the caller's open file, the file itself opened
// only when neither has them. Several rows may ask for the same bytes past
// the first ones (each form of disk image that has no mark looks at the same
// start): the last such read is kept, up to KEPT_MOST bytes, and answers
// again from memory.
class CheckedFile : public SectorStore {
 public:
  static constexpr size_t KEPT_MOST = 65536;

  CheckedFile(DosDrive& drive, const DosPath& path, uint64_t size, std::span<const uint8_t> head,
              const FileBytes& more)
      : drive_(drive), path_(path), size_(size), head_(head), more_(more) {}

  uint64_t size() const override { return size_; }
  bool writable() const override { return false; }
  bool read(uint64_t offset, std::span<uint8_t> into) const override {
    if (!contains(offset, into.size())) return false;
    if (offset + into.size() <= head_.size()) {
      std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
      return true;
    }
    if (offset >= kept_at_ && offset - kept_at_ <= kept_.size() && into.size() <= kept_.size() - (offset - kept_at_)) {
      std::copy_n(kept_.begin() + static_cast<std::ptrdiff_t>(offset - kept_at_), into.size(), into.begin());
      return true;
    }
    if (!read_on(offset, into)) return false;
    if (into.size() <= KEPT_MOST) {
      kept_.assign(into.begin(), into.end());
      kept_at_ = offset;
    }
    return true;
  }
  bool write(uint64_t, std::span<const uint8_t>) override { return false; }

 private:
  bool read_on(uint64_t offset, std::span<uint8_t> into) const {
    if (more_ && !file_ && more_(offset, into)) return true;
    if (!file_) file_ = drive_.file_store(path_, false);
    return file_ && file_->read(offset, into);
  }

  DosDrive& drive_;
  const DosPath& path_;
  uint64_t size_;
  std::span<const uint8_t> head_;
  const FileBytes& more_;
  mutable std::shared_ptr<SectorStore> file_;
  mutable std::vector<uint8_t> kept_;
  mutable uint64_t kept_at_ = 0;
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

// Why the files of a container are never rewritten: as its format refuses
// them (inside an archive, inside a decoded disk image); else as the
// container they lie in refuses them.
DosError refusal_of(const ContainerFormat& format, const ContainerDrive* outer) {
  if (!format.rewritable) return format.refusal;
  return outer ? outer->refusal() : DosError::none;
}

// A file of a drive as a disk image's decoders take it: the host file behind
// the bytes is looked for only when a decoder asks for it.
DiskImageFile image_file(std::shared_ptr<SectorStore> bytes, DosDrive& drive, const DosPath& path) {
  return {std::move(bytes), [&drive, &path](std::string& error) {
            auto file = drive.file_store(path, false);
            if (!file) {
              error = "it cannot be read";
              return std::shared_ptr<ImageSource>();
            }
            return image_source_of(file, error);
          }};
}

class HostContainerReader : public ContainerReader {
 public:
  HostContainerReader(std::function<FatStamp()> clock, DiskImageDecoders decoders)
      : clock_(std::move(clock)), decoders_(decoders) {}

  bool holds_container(DosDrive& drive, const DosPath& path, std::span<const uint8_t> head, uint32_t size,
                       const FileBytes& more) override {
    const auto file =
        std::make_shared<CheckedFile>(drive, path, size, head.first(std::min<size_t>(head.size(), size)), more);
    return container_format(image_file(file, drive, path), decoders_) != nullptr;
  }

  // A container whose files may be rewritten is opened for writing, as far
  // as its drive lets it be. One inside a container that has reached its
  // limit is cut short and not read; one whose reading brought its outer
  // container to the limit is cut short where it stopped.
  OpenedContainer open(DosDrive& drive, const DosPath& path) override {
    const auto* outer = dynamic_cast<const ContainerDrive*>(&drive);
    const ExpansionBudget* outer_budget = outer ? outer->budget().get() : nullptr;
    OpenedContainer failed;
    failed.read = ContainerRead::damaged;
    if (outer_budget && outer_budget->spent()) {
      failed.read = ContainerRead::cut_short;
      return failed;
    }
    auto file = drive.file_store(path, false);
    if (!file) return failed;
    const DiskImageFile image = DiskImageFile::of(file);
    const ContainerFormat* format = container_format(image, decoders_);
    if (!format) return failed;
    DosError refusal = refusal_of(*format, outer);
    if (refusal == DosError::none) file = drive.file_store(path, true);
    if (!file) return failed;
    auto budget = std::make_shared<ExpansionBudget>(file->size(), outer ? outer->budget() : nullptr);
    ContainerContent content = format->open({file, path.back(), *budget, clock_, decoders_, image.host_file});
    if (refusal == DosError::none) refusal = content.refusal;
    OpenedContainer& opened = content.opened;
    if (outer_budget && outer_budget->spent() && opened.read == ContainerRead::damaged) {
      opened.read = ContainerRead::cut_short;
    }
    if (opened.read == ContainerRead::unsupported_format && opened.format.empty()) opened.format = format->name;
    opened.listed_as = content.form.empty() ? std::string(format->name) : std::string(content.form);
    if (opened.drive) {
      auto place = place_of(drive, path);
      if (place && !content.form.empty()) place->form = content.form;
      opened.drive = std::make_unique<ContainerDrive>(std::move(opened.drive), refusal, budget, std::move(place));
    }
    return std::move(opened);
  }

 private:
  std::function<FatStamp()> clock_;
  DiskImageDecoders decoders_;
};

}  // namespace

std::unique_ptr<ContainerReader> make_container_reader(std::function<FatStamp()> clock, DiskImageDecoders decoders) {
  return std::make_unique<HostContainerReader>(std::move(clock), decoders);
}

}  // namespace rs
