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

OpenedContainer read_floppy(const std::shared_ptr<SectorStore>& image, const std::function<FatStamp()>& clock) {
  OpenedContainer opened;
  ContainerSector boot;
  if (image->read(0, boot.bytes)) opened.boot_sectors.push_back(boot);
  opened.drive = fat_drive_at(image, 0, UINT64_MAX, clock);
  return opened;
}

// Partitions are numbered as fdisk numbers them, logical drives from 5 on.
OpenedContainer read_hard_disk(const std::shared_ptr<SectorStore>& image, const std::function<FatStamp()>& clock) {
  OpenedContainer opened;
  ContainerSector partition_sector;
  partition_sector.partition_sector = true;
  if (!image->read(0, partition_sector.bytes)) {
    opened.read = ContainerRead::damaged;
    return opened;
  }
  opened.boot_sectors.push_back(partition_sector);
  const PartitionList list = read_partitions(*image);
  if (!list.problems.empty()) opened.read = ContainerRead::damaged;
  std::vector<std::pair<std::string, std::unique_ptr<DosDrive>>> parts;
  for (const DiskPartition& partition : list.partitions) {
    const std::string name = "PART" + std::to_string(partition.number);
    ContainerSector boot{name, false, {}};
    if (image->read(partition.offset(), boot.bytes)) opened.boot_sectors.push_back(boot);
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

bool disk_image_recognised(const ContainerProbe& probe) {
  const DecodedImage image = decode_disk_image(probe.file, probe.decoders);
  return image.disk && disk_image_kind(*image.disk, DiskImageRule::met) != DiskImageKind::none;
}

ContainerContent open_disk_image(const ContainerSource& source) {
  ContainerContent content;
  OpenedContainer& opened = content.opened;
  const DecodedImage image = decode_disk_image(source.file, source.decoders);
  const DiskImageKind kind = image.disk ? disk_image_kind(*image.disk, DiskImageRule::met) : DiskImageKind::none;
  if (kind == DiskImageKind::hard_disk) {
    opened = read_hard_disk(image.disk, source.clock);
  } else if (kind != DiskImageKind::none) {
    opened = read_floppy(image.disk, source.clock);
  }
  if (!opened.drive) opened.read = ContainerRead::damaged;
  if (image.decoder && !image.decoder->sectors_as_stored) content.refusal = DosError::inside_decoded_image;
  return content;
}

}  // namespace rs
