#include "platform/fat/disk_mount.h"

#include <array>
#include <limits>
#include <optional>

#include "platform/fat/fat_drive.h"
#include "platform/fat/fat_volume.h"
#include "platform/fat/volume_kind.h"
#include "platform/machine/clean_hard_disk.h"
#include "platform/machine/disk_geometry.h"
#include "platform/machine/disk_partitions.h"
#include "platform/machine/partition_table.h"
#include "platform/machine/store_disk.h"
#include "platform/pc.h"

namespace rs {

namespace {

constexpr uint8_t FIRST_HARD_DISK = 0x80;
constexpr uint8_t FIXED_DISK_MEDIA = 0xF8;
constexpr char HOME_LETTER = 'Z';
// A file system whose size nothing but its own boot sector gives.
constexpr uint64_t ANY_ROOM = std::numeric_limits<uint64_t>::max();

using Sector = std::array<uint8_t, SECTOR_BYTES>;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string hex_byte(uint8_t value) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  return {DIGITS[value >> 4], DIGITS[value & 0xF], 'h'};
}

std::string partition_name(int number) { return "partition " + std::to_string(number); }

// Where one file system of a disk lies, and how its drive answers when the
// file system cannot be read.
struct VolumePlace {
  int partition = 0;
  uint64_t disk_start = 0;  // where the disk the volume lies in starts in the image
  uint64_t offset = 0;
  uint64_t room = ANY_ROOM;
  uint8_t media = FIXED_DISK_MEDIA;
  std::string no_volume;  // why no file system is looked for, or empty
};

VolumePlace partition_place(const DiskPartition& partition) {
  VolumePlace place;
  place.partition = partition.number;
  place.offset = partition.offset();
  place.room = partition.bytes();
  if (partition.first_sector == 0) place.no_volume = "the partition starts on the partition sector";
  return place;
}

// Mounts the file system of `place` on the letter: a FAT drive, or one that
// answers only for its media; the reason in `reason` for the second.
MountedDrive mount_volume(Pc& machine, char letter, const std::shared_ptr<SectorStore>& disk,
                          const VolumePlace& place, const DiskOrigin& origin, std::string& reason) {
  MountedDrive drive{letter, place.partition, place.disk_start + place.offset, ""};
  HostPlace host;
  host.image = origin.image_name;
  host.partition = place.partition;
  host.offset = drive.offset;
  host.read_only = !disk->writable();
  host.form = disk->form();
  reason = place.no_volume;
  const auto volume = reason.empty() ? FatVolume::mount(disk, place.offset, place.room, reason) : nullptr;
  if (volume) {
    volume->set_clock([&dos = machine.dos] { return fat_stamp(dos.date(), dos.time()); });
    drive.file_system = volume->layout().type_name();
    drive.overlapping = volume->overlaps_another();
    const DosError refusal = disk->writable() ? DosError::none : disk->refusal();
    machine.dos.mount(letter, make_fat_drive(volume, host, refusal));
    return drive;
  }
  if (place.no_volume.empty() && place.offset < disk->size()) {
    const VolumeKind kind = volume_kind(*disk, place.offset, place.room);
    if (kind.known && !kind.fat) reason = "it holds " + kind.words;
  }
  machine.dos.mount(letter, make_unreadable_drive(place.media, host));
  return drive;
}

// The line for a drive whose file system overlaps another of the same file.
void note_overlap(const VolumePlace& place, DiskMount& mount) {
  const MountedDrive& drive = mount.drives.back();
  if (!drive.overlapping) return;
  const std::string what = place.partition != 0 ? partition_name(place.partition) : "its file system";
  mount.notes.push_back({drive.letter, what + " overlaps another file system of the image; both are write-protected"});
}

// The drive of the given letter, and its note when its files are out of
// reach.
void mount_given(Pc& machine, char letter, const std::shared_ptr<SectorStore>& disk, const VolumePlace& place,
                 const DiskOrigin& origin, DiskMount& mount) {
  std::string reason;
  mount.drives.push_back(mount_volume(machine, letter, disk, place, origin, reason));
  if (!reason.empty()) {
    mount.notes.push_back(
        {letter, "no file system that can be read (" + reason + "); only its boot sectors can be examined"});
  }
  note_overlap(place, mount);
}

// A floppy is known by its size; a disk of any other size by the boot
// sector of the file system that fills it, which may be cut short.
bool floppy_plan(const SectorStore& disk, DiskGeometry& geometry, VolumePlace& place, std::string& reason) {
  if (const auto format = floppy_format(disk.size())) {
    geometry = format->geometry;
    place.media = format->media;
    place.room = disk.size();
    return true;
  }
  Sector boot{};
  std::string ignored;
  const auto layout = disk.read(0, boot) ? read_fat_layout(boot, ANY_ROOM, ignored) : std::nullopt;
  if (!layout) {
    reason = std::to_string(disk.size()) + " bytes is no floppy disk size (" + floppy_sizes_text() +
             ") and its first sector is no FAT boot sector";
    return false;
  }
  geometry = boot_sector_floppy_geometry(boot, layout->volume_bytes() / SECTOR_BYTES);
  place.media = layout->media;
  return true;
}

const DiskPartition* find_partition(const PartitionList& list, int number) {
  for (const DiskPartition& partition : list.partitions) {
    if (partition.number == number) return &partition;
  }
  return nullptr;
}

std::string no_such_partition(const PartitionList& list, int number) {
  std::string text = "the disk has no partition " + std::to_string(number);
  if (list.partitions.empty()) return text + " (it has no partition table)";
  text += " (it has ";
  for (size_t i = 0; i < list.partitions.size(); ++i) {
    if (i > 0) text += i + 1 == list.partitions.size() ? " and " : ", ";
    text += std::to_string(list.partitions[i].number);
  }
  return text + ")";
}

// The disk a floppy letter stands for: the whole disk, or the part of it
// chosen.
std::shared_ptr<SectorStore> floppy_disk(const std::shared_ptr<SectorStore>& store, const DiskChoice& choice,
                                         int& partition, uint64_t& start, std::string& error) {
  if (choice.kind == DiskChoice::Kind::at_offset) {
    if (choice.offset >= store->size()) {
      error = "the file system would start beyond the end of the image";
      return nullptr;
    }
    start = choice.offset;
    return std::make_shared<StoreWindow>(store, choice.offset, ANY_ROOM);
  }
  if (choice.kind == DiskChoice::Kind::every_partition) return store;
  const PartitionList list = read_partitions(*store);
  const DiskPartition* found = find_partition(list, choice.partition);
  if (!found) {
    error = no_such_partition(list, choice.partition);
    return nullptr;
  }
  partition = found->number;
  start = found->offset();
  return std::make_shared<StoreWindow>(store, found->offset(), found->bytes());
}

DiskMount mount_floppy(Pc& machine, char letter, const std::shared_ptr<SectorStore>& store,
                       const DiskChoice& choice, const DiskOrigin& origin) {
  DiskMount mount;
  int partition = 0;
  uint64_t start = 0;
  const auto disk = floppy_disk(store, choice, partition, start, mount.error);
  if (!disk) return mount;
  DiskGeometry geometry;
  VolumePlace place;
  if (!floppy_plan(*disk, geometry, place, mount.error)) return mount;
  machine.disk.attach(static_cast<uint8_t>(letter - 'A'),
                      std::make_unique<StoreSectorDisk>(disk, geometry, origin.keeper, origin.image_name));
  mount.mounted = true;
  place.partition = partition;
  place.disk_start = start;
  mount_given(machine, letter, disk, place, origin, mount);
  return mount;
}

// The order DOS letters one hard disk's FAT partitions in.
std::vector<DiskPartition> lettering_order(const PartitionList& list) {
  std::vector<DiskPartition> primary;
  std::vector<DiskPartition> order;
  for (const DiskPartition& partition : list.partitions) {
    if (!fat_partition_type(partition.type)) continue;
    (partition.logical ? order : primary).push_back(partition);
  }
  if (primary.empty()) return order;
  order.insert(order.begin(), primary.front());
  order.insert(order.end(), primary.begin() + 1, primary.end());
  return order;
}

// The words for a partition of a type DOS gives no drive letter.
std::string unlettered_note(const SectorStore& disk, const DiskPartition& partition) {
  const VolumeKind kind = volume_kind(disk, partition.offset(), partition.bytes());
  const std::string what = partition_name(partition.number) + " (type " + hex_byte(partition.type) + ") holds " +
                           kind.words;
  if (kind.fat) {
    return what + ", but DOS gives no drive letter to its type; @" + std::to_string(partition.number) +
           " after the image's name mounts it alone";
  }
  return what + (kind.known ? ", which the program cannot read" : "") + "; it has no drive letter";
}

// The next letter after `after` that a further partition may take; 0 when
// there is none.
char next_letter(const Pc& machine, char after, const LetterFree& free) {
  for (char letter = static_cast<char>(after + 1); letter < HOME_LETTER; ++letter) {
    if (!machine.dos.drive(letter) && (!free || free(letter))) return letter;
  }
  return 0;
}

void mount_partitions(Pc& machine, char letter, const std::shared_ptr<SectorStore>& disk,
                      const PartitionList& list, const LetterFree& free, const DiskOrigin& origin,
                      DiskMount& mount) {
  const std::vector<DiskPartition> order = lettering_order(list);
  if (order.empty()) {
    VolumePlace place;
    place.no_volume = "no FAT partition";
    mount_given(machine, letter, disk, place, origin, mount);
  }
  char last = letter;
  for (size_t i = 0; i < order.size(); ++i) {
    const VolumePlace place = partition_place(order[i]);
    if (i == 0) {
      mount_given(machine, letter, disk, place, origin, mount);
      continue;
    }
    const char next = next_letter(machine, last, free);
    if (!next) {
      mount.notes.push_back({0, partition_name(order[i].number) + " has no drive letter: none is free"});
      continue;
    }
    last = next;
    std::string reason;
    mount.drives.push_back(mount_volume(machine, next, disk, place, origin, reason));
    if (!reason.empty()) {
      mount.notes.push_back(
          {next, partition_name(order[i].number) + ": no file system that can be read (" + reason + ")"});
    }
    note_overlap(place, mount);
  }
  for (const DiskPartition& partition : list.partitions) {
    if (!fat_partition_type(partition.type)) mount.notes.push_back({0, unlettered_note(*disk, partition)});
  }
}

void attach_hard_disk(Pc& machine, const std::shared_ptr<SectorStore>& disk, const Sector& first,
                      const DiskOrigin& origin) {
  // The first hard disk mounted is the first hard disk; it takes the place
  // of a synthesized clean one.
  if (dynamic_cast<StoreSectorDisk*>(machine.disk.disk(FIRST_HARD_DISK))) return;
  machine.disk.attach(FIRST_HARD_DISK, std::make_unique<StoreSectorDisk>(disk, hard_disk_geometry(first, disk->size()),
                                                                        origin.keeper, origin.image_name));
}

DiskMount mount_hard_disk(Pc& machine, char letter, const std::shared_ptr<SectorStore>& disk,
                          const DiskChoice& choice, const LetterFree& free, const DiskOrigin& origin) {
  DiskMount mount;
  Sector first{};
  if (!disk->read(0, first)) {
    mount.error = disk->contains(0, first.size()) ? "its first sector cannot be read"
                                                  : std::to_string(disk->size()) + " bytes is too small for a hard disk";
    return mount;
  }
  const PartitionList list = read_partitions(*disk);
  mount.partitions = list.partitions.size();
  VolumePlace place;
  if (choice.kind == DiskChoice::Kind::one_partition) {
    const DiskPartition* found = find_partition(list, choice.partition);
    if (!found) {
      mount.error = no_such_partition(list, choice.partition);
      return mount;
    }
    place = partition_place(*found);
  } else if (choice.kind == DiskChoice::Kind::at_offset) {
    place.offset = choice.offset;
  }
  attach_hard_disk(machine, disk, first, origin);
  mount.mounted = true;
  std::string ignored;
  const bool one_file_system =
      choice.kind == DiskChoice::Kind::at_offset ||
      (choice.kind == DiskChoice::Kind::every_partition && read_fat_layout(first, ANY_ROOM, ignored) &&
       !plausible_partition_table(first, disk->size()));
  if (one_file_system) {
    mount.partitions = 0;
    mount_given(machine, letter, disk, place, origin, mount);
    return mount;
  }
  for (const std::string& problem : list.problems) mount.notes.push_back({0, problem});
  if (choice.kind == DiskChoice::Kind::one_partition) {
    mount_given(machine, letter, disk, place, origin, mount);
  } else {
    mount_partitions(machine, letter, disk, list, free, origin, mount);
  }
  return mount;
}

}  // namespace

DiskMount mount_disk(Pc& machine, char letter, std::shared_ptr<SectorStore> store, const DiskChoice& choice,
                     const LetterFree& free, const DiskOrigin& origin) {
  letter = upper(letter);
  if (letter < 'A' || letter > 'Z') {
    DiskMount refused;
    refused.error = "no drive letter";
    return refused;
  }
  return letter <= 'B' ? mount_floppy(machine, letter, store, choice, origin)
                       : mount_hard_disk(machine, letter, store, choice, free, origin);
}

bool mount_disk_store(Pc& machine, char letter, std::shared_ptr<SectorStore> store, std::string& note,
                      std::shared_ptr<SectorKeeper> keeper, const std::string& image_name) {
  const DiskMount mount = mount_disk(machine, letter, std::move(store), {}, nullptr, {std::move(keeper), image_name});
  note = mount.error;
  for (const MountNote& line : mount.notes) note += (note.empty() ? "" : "; ") + line.text;
  return mount.mounted;
}

void attach_clean_hard_disk(Pc& machine) {
  if (!machine.disk.disk(FIRST_HARD_DISK)) machine.disk.attach(FIRST_HARD_DISK, make_clean_hard_disk());
}

}  // namespace rs
