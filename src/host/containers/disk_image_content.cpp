#include "host/containers/disk_image_content.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/fat/disk_image_kind.h"
#include "platform/fat/fat_drive.h"
#include "platform/fat/fat_layout.h"
#include "platform/fat/fat_volume.h"
#include "platform/machine/disk_partitions.h"

namespace rs {

namespace {

constexpr uint8_t FIXED_DISK_MEDIA = 0xF8;

// A file system from `offset` on, reached through the FAT code; an image
// that ends before the file system does serves what it holds.
std::unique_ptr<DosDrive> fat_drive_at(const std::shared_ptr<SectorStore>& image, uint64_t offset, uint64_t room,
                                       const std::function<FatStamp()>& clock) {
  std::string reason;
  auto volume = FatVolume::mount(image, offset, room, reason);
  if (!volume) return nullptr;
  volume->set_clock(clock);
  return make_fat_drive(std::move(volume), {}, image->writable() ? DosError::none : image->refusal());
}

// The FAT partitions of a hard disk, each a folder of the root.
class PartitionsDrive : public DosDrive {
 public:
  explicit PartitionsDrive(std::vector<std::pair<std::string, std::unique_ptr<DosDrive>>> parts)
      : parts_(std::move(parts)) {}

  DosError allocation(DriveAllocation& answer) override {
    answer = {1, static_cast<uint16_t>(SECTOR_BYTES), 0, FIXED_DISK_MEDIA};
    return DosError::none;
  }

  DosError list(const DosPath& directory, std::vector<DirEntry>& entries) override {
    if (directory.empty()) {
      entries.clear();
      for (const auto& part : parts_) entries.push_back({part.first, ATTR_DIRECTORY, 0, 0, 0, {}});
      return DosError::none;
    }
    DosPath inner;
    DosDrive* part = part_of(directory, inner);
    return part ? part->list(inner, entries) : DosError::path_not_found;
  }

  DosError get_attributes(const DosPath& path, uint8_t& attributes) override {
    DosPath inner;
    DosDrive* part = part_of(path, inner);
    if (!part) return DosError::file_not_found;
    if (inner.empty()) {
      attributes = ATTR_DIRECTORY;
      return DosError::none;
    }
    return part->get_attributes(inner, attributes);
  }

  DosError set_attributes(const DosPath& path, uint8_t attributes) override {
    DosPath inner;
    DosDrive* part = part_of(path, inner);
    if (!part) return DosError::file_not_found;
    return inner.empty() ? DosError::access_denied : part->set_attributes(inner, attributes);
  }

  DosError open(const DosPath& path, OpenMode mode, std::unique_ptr<DosFile>& file) override {
    DosPath inner;
    DosDrive* part = part_of(path, inner);
    if (!part) return path.size() > 1 ? DosError::path_not_found : DosError::file_not_found;
    return inner.empty() ? DosError::access_denied : part->open(inner, mode, file);
  }

  std::shared_ptr<SectorStore> file_store(const DosPath& path, bool writable) override {
    DosPath inner;
    DosDrive* part = part_of(path, inner);
    return part && !inner.empty() ? part->file_store(inner, writable) : nullptr;
  }

  std::vector<std::string> own_names(const DosPath& path) override {
    DosPath inner;
    DosDrive* part = part_of(path, inner);
    if (!part) return DosDrive::own_names(path);
    std::vector<std::string> names = part->own_names(inner);
    names.insert(names.begin(), path.front());
    return names;
  }

 private:
  DosDrive* part_of(const DosPath& path, DosPath& inner) const {
    if (path.empty()) return nullptr;
    for (const auto& part : parts_) {
      if (part.first != path.front()) continue;
      inner.assign(path.begin() + 1, path.end());
      return part.second.get();
    }
    return nullptr;
  }

  std::vector<std::pair<std::string, std::unique_ptr<DosDrive>>> parts_;
};

// A boot sector, or the image's mark that it cannot be read.
ContainerSector boot_sector_at(const SectorStore& image, uint64_t offset, std::string where, bool partition_sector) {
  ContainerSector sector{std::move(where), partition_sector, false, {}, offset};
  sector.unreadable = !image.read(offset, sector.bytes);
  return sector;
}

OpenedContainer read_floppy(const std::shared_ptr<SectorStore>& image, const std::function<FatStamp()>& clock) {
  OpenedContainer opened;
  if (image->size() >= SECTOR_BYTES) opened.boot_sectors.push_back(boot_sector_at(*image, 0, "", false));
  opened.drive = fat_drive_at(image, 0, UINT64_MAX, clock);
  return opened;
}

// Partitions are numbered as fdisk numbers them, logical drives from 5 on.
OpenedContainer read_hard_disk(const std::shared_ptr<SectorStore>& image, const std::function<FatStamp()>& clock) {
  OpenedContainer opened;
  ContainerSector partition_sector = boot_sector_at(*image, 0, "", true);
  if (partition_sector.unreadable) {
    opened.read = ContainerRead::damaged;
    return opened;
  }
  opened.boot_sectors.push_back(partition_sector);
  const PartitionList list = read_partitions(*image);
  if (!list.problems.empty()) opened.read = ContainerRead::damaged;
  std::vector<std::pair<std::string, std::unique_ptr<DosDrive>>> parts;
  for (const DiskPartition& partition : list.partitions) {
    const std::string name = "PART" + std::to_string(partition.number);
    if (partition.offset() + SECTOR_BYTES <= image->size()) {
      opened.boot_sectors.push_back(boot_sector_at(*image, partition.offset(), name, false));
    }
    if (!fat_partition_type(partition.type)) continue;
    if (auto drive = fat_drive_at(image, partition.offset(), partition.bytes(), clock)) {
      parts.emplace_back(name, std::move(drive));
    } else {
      opened.read = ContainerRead::damaged;
    }
  }
  if (!parts.empty()) opened.drive = std::make_unique<PartitionsDrive>(std::move(parts));
  return opened;
}

}  // namespace

bool raw_disk_image_recognised(const ContainerProbe& probe) {
  const DiskImageDecoder* decoder = disk_image_decoder(*probe.file, probe.decoders);
  if (!decoder || !decoder->sectors_as_stored) return false;
  const DecodedImage image = decode_disk_image({probe.file, probe.host_file}, *decoder);
  return decoded_image_kind(image, DiskImageRule::met) != DiskImageKind::none;
}

// A form of floppies is told by its marks alone: decoding one costs a child
// process, and the open decodes it again.
bool decoded_disk_image_recognised(const ContainerProbe& probe) {
  const DiskImageDecoder* decoder = disk_image_decoder(*probe.file, probe.decoders);
  if (!decoder || decoder->sectors_as_stored) return false;
  if (decoder->floppies) return true;
  const DecodedImage image = decode_disk_image({probe.file, probe.host_file}, *decoder);
  return !image.disk || decoded_image_kind(image, DiskImageRule::met) != DiskImageKind::none;
}

ContainerContent open_disk_image(const ContainerSource& source) {
  ContainerContent content;
  OpenedContainer& opened = content.opened;
  const DecodedImage image = decode_disk_image({source.file, source.host_file}, source.decoders);
  const DiskImageKind kind = decoded_image_kind(image, DiskImageRule::met);
  if (kind == DiskImageKind::hard_disk) {
    opened = read_hard_disk(image.disk, source.clock);
  } else if (kind != DiskImageKind::none) {
    opened = read_floppy(image.disk, source.clock);
  }
  // A floppy in a decoded form that holds no DOS disk is no container.
  const bool foreign_floppy = image.disk && kind == DiskImageKind::none && image.decoder->floppies;
  if (!opened.drive && !foreign_floppy) opened.read = ContainerRead::damaged;
  if (!image.disk) {
    opened.read = image.damaged ? ContainerRead::damaged : ContainerRead::refused;
    opened.why = image.error;
  }
  if (image.decoder && !image.decoder->sectors_as_stored) {
    content.refusal = DosError::inside_decoded_image;
    content.form = image.decoder->name;
    for (ContainerSector& sector : opened.boot_sectors) sector.offset.reset();
  }
  return content;
}

}  // namespace rs
