#include "host/images/image_drive.h"

#include <array>
#include <filesystem>
#include <optional>

#include "host/images/image_file.h"
#include "platform/fat/fat_drive.h"
#include "platform/fat/fat_volume.h"
#include "platform/machine/clean_hard_disk.h"
#include "platform/machine/disk_geometry.h"
#include "platform/machine/partition_table.h"
#include "platform/machine/store_disk.h"
#include "platform/pc.h"

namespace rs {

namespace {

constexpr uint8_t FIRST_HARD_DISK = 0x80;
constexpr uint8_t FIXED_DISK_MEDIA = 0xF8;

// How an image becomes a BIOS disk and where its file system should be.
struct DiskPlan {
  uint8_t bios_drive = 0;
  DiskGeometry geometry;
  uint8_t media = 0;  // for the drive when its file system cannot be read
  uint64_t volume_offset = 0;
  uint64_t volume_room = 0;
  int partition = 0;  // the partition entry of the file system, from 1; 0 for a whole disk
  std::string no_volume;  // why no file system is looked for, or empty
};

std::optional<DiskPlan> floppy_plan(const ImageFile& image, char letter, std::string& reason) {
  const auto format = floppy_format(image.size());
  if (!format) {
    reason = std::to_string(image.size()) + " bytes is no floppy disk size (" + floppy_sizes_text() + ")";
    return std::nullopt;
  }
  DiskPlan plan;
  plan.bios_drive = static_cast<uint8_t>(letter - 'A');
  plan.geometry = format->geometry;
  plan.media = format->media;
  plan.volume_room = image.size();
  return plan;
}

// The number, from 1, of the partition table's entry that is this one.
int entry_number(std::span<const uint8_t, SECTOR_BYTES> sector, const PartitionEntry& wanted) {
  const auto entries = partition_entries(sector);
  if (!entries) return 0;
  for (size_t i = 0; i < entries->size(); ++i) {
    const PartitionEntry& entry = (*entries)[i];
    if (entry.type == wanted.type && entry.first_sector == wanted.first_sector) return static_cast<int>(i) + 1;
  }
  return 0;
}

// The file system of a hard disk is its first FAT partition; an image without
// partitions whose first sector is itself a FAT boot sector is taken whole.
std::optional<DiskPlan> hard_disk_plan(const ImageFile& image, std::string& reason) {
  std::array<uint8_t, SECTOR_BYTES> first{};
  if (!image.read(0, first)) {
    reason = std::to_string(image.size()) + " bytes is too small for a hard disk";
    return std::nullopt;
  }
  DiskPlan plan;
  plan.bios_drive = FIRST_HARD_DISK;
  plan.geometry = hard_disk_geometry(first, image.size());
  plan.media = FIXED_DISK_MEDIA;
  std::string ignored;
  if (const auto partition = first_fat_partition(first)) {
    plan.volume_offset = static_cast<uint64_t>(partition->first_sector) * SECTOR_BYTES;
    plan.volume_room = static_cast<uint64_t>(partition->sector_count) * SECTOR_BYTES;
    plan.partition = entry_number(first, *partition);
    if (partition->first_sector == 0) plan.no_volume = "the FAT partition starts on the partition sector";
  } else if (read_fat_layout(first, image.size(), ignored)) {
    plan.volume_room = image.size();
  } else {
    plan.no_volume = "no FAT12 or FAT16 partition";
  }
  return plan;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void attach_disk(Pc& machine, const DiskPlan& plan, const std::shared_ptr<ImageFile>& image,
                 const std::string& host_file) {
  // The first hard-disk image mounted is the first hard disk; it takes the
  // place of a synthesized clean one.
  if (plan.bios_drive == FIRST_HARD_DISK && dynamic_cast<StoreSectorDisk*>(machine.disk.disk(FIRST_HARD_DISK))) {
    return;
  }
  machine.disk.attach(plan.bios_drive, std::make_unique<StoreSectorDisk>(image, plan.geometry, host_file));
}

}  // namespace

// An image whose file system cannot be read is still mounted: its BIOS disk
// serves the boot-sector test, and the drive letter answers as a drive with an
// unreadable disk. `error` then says why, and the result is true.
bool mount_disk_image(Pc& machine, char letter, const std::string& path, bool read_only, std::string& error) {
  letter = upper(letter);
  const std::string where = std::string(1, letter) + ": " + path + ": ";
  if (letter < 'A' || letter > 'Z') {
    error = where + "no drive letter";
    return false;
  }
  std::string reason;
  const auto image = ImageFile::open(path, !read_only, reason);
  if (!image) {
    error = where + reason;
    return false;
  }
  const auto plan = letter <= 'B' ? floppy_plan(*image, letter, reason) : hard_disk_plan(*image, reason);
  if (!plan) {
    error = where + reason;
    return false;
  }
  std::error_code ignored;
  HostPlace origin;
  origin.image = std::filesystem::absolute(path, ignored).lexically_normal().string();
  origin.partition = plan->partition;
  origin.read_only = !image->writable();
  attach_disk(machine, *plan, image, origin.image);
  const std::string held = image->held_elsewhere() ? where + "another run is writing to the image; the drive is write-protected" : "";

  reason = plan->no_volume;
  const auto volume =
      reason.empty() ? FatVolume::mount(image, plan->volume_offset, plan->volume_room, reason) : nullptr;
  if (volume) {
    volume->set_clock([&dos = machine.dos] { return fat_stamp(dos.date(), dos.time()); });
    machine.dos.mount(letter, make_fat_drive(volume, origin));
    error = held;
    return true;
  }
  machine.dos.mount(letter, make_unreadable_drive(plan->media, origin));
  error = where + "no file system that can be read (" + reason + "); only its boot sectors can be examined";
  return true;
}

void attach_clean_hard_disk(Pc& machine) {
  if (!machine.disk.disk(FIRST_HARD_DISK)) machine.disk.attach(FIRST_HARD_DISK, make_clean_hard_disk());
}

}  // namespace rs
