#include "platform/fat/disk_mount.h"

#include <array>
#include <optional>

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

// How a disk becomes a BIOS disk and where its file system should be.
struct DiskPlan {
  uint8_t bios_drive = 0;
  DiskGeometry geometry;
  uint8_t media = 0;  // for the drive when its file system cannot be read
  uint64_t volume_offset = 0;
  uint64_t volume_room = 0;
  int partition = 0;  // the partition entry of the file system, from 1; 0 for a whole disk
  std::string no_volume;  // why no file system is looked for, or empty
};

std::optional<DiskPlan> floppy_plan(const SectorStore& disk, char letter, std::string& reason) {
  const auto format = floppy_format(disk.size());
  if (!format) {
    reason = std::to_string(disk.size()) + " bytes is no floppy disk size (" + floppy_sizes_text() + ")";
    return std::nullopt;
  }
  DiskPlan plan;
  plan.bios_drive = static_cast<uint8_t>(letter - 'A');
  plan.geometry = format->geometry;
  plan.media = format->media;
  plan.volume_room = disk.size();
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

// The file system of a hard disk is its first FAT partition; a disk without
// partitions whose first sector is itself a FAT boot sector is taken whole.
std::optional<DiskPlan> hard_disk_plan(const SectorStore& disk, std::string& reason) {
  std::array<uint8_t, SECTOR_BYTES> first{};
  if (!disk.read(0, first)) {
    reason = std::to_string(disk.size()) + " bytes is too small for a hard disk";
    return std::nullopt;
  }
  DiskPlan plan;
  plan.bios_drive = FIRST_HARD_DISK;
  plan.geometry = hard_disk_geometry(first, disk.size());
  plan.media = FIXED_DISK_MEDIA;
  std::string ignored;
  if (const auto partition = first_fat_partition(first)) {
    plan.volume_offset = static_cast<uint64_t>(partition->first_sector) * SECTOR_BYTES;
    plan.volume_room = static_cast<uint64_t>(partition->sector_count) * SECTOR_BYTES;
    plan.partition = entry_number(first, *partition);
    if (partition->first_sector == 0) plan.no_volume = "the FAT partition starts on the partition sector";
  } else if (read_fat_layout(first, disk.size(), ignored)) {
    plan.volume_room = disk.size();
  } else {
    plan.no_volume = "no FAT12 or FAT16 partition";
  }
  return plan;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void attach_disk(Pc& machine, const DiskPlan& plan, const std::shared_ptr<SectorStore>& disk,
                 std::shared_ptr<SectorKeeper> keeper, const std::string& image_name) {
  // The first hard disk mounted is the first hard disk; it takes the place
  // of a synthesized clean one.
  if (plan.bios_drive == FIRST_HARD_DISK && dynamic_cast<StoreSectorDisk*>(machine.disk.disk(FIRST_HARD_DISK))) {
    return;
  }
  machine.disk.attach(plan.bios_drive,
                      std::make_unique<StoreSectorDisk>(disk, plan.geometry, std::move(keeper), image_name));
}

}  // namespace

bool mount_disk_store(Pc& machine, char letter, std::shared_ptr<SectorStore> store, std::string& note,
                      std::shared_ptr<SectorKeeper> keeper, const std::string& image_name) {
  letter = upper(letter);
  if (letter < 'A' || letter > 'Z') {
    note = "no drive letter";
    return false;
  }
  std::string reason;
  const auto plan = letter <= 'B' ? floppy_plan(*store, letter, reason) : hard_disk_plan(*store, reason);
  if (!plan) {
    note = reason;
    return false;
  }
  attach_disk(machine, *plan, store, std::move(keeper), image_name);
  HostPlace origin;
  origin.image = image_name;
  origin.partition = plan->partition;
  origin.read_only = !store->writable();

  reason = plan->no_volume;
  const auto volume =
      reason.empty() ? FatVolume::mount(store, plan->volume_offset, plan->volume_room, reason) : nullptr;
  if (volume) {
    volume->set_clock([&dos = machine.dos] { return fat_stamp(dos.date(), dos.time()); });
    machine.dos.mount(letter, make_fat_drive(volume, origin));
    return true;
  }
  machine.dos.mount(letter, make_unreadable_drive(plan->media, origin));
  note = "no file system that can be read (" + reason + "); only its boot sectors can be examined";
  return true;
}

void attach_clean_hard_disk(Pc& machine) {
  if (!machine.disk.disk(FIRST_HARD_DISK)) machine.disk.attach(FIRST_HARD_DISK, make_clean_hard_disk());
}

}  // namespace rs
