#include "disk/boot_restore.h"

#include <algorithm>
#include <optional>

#include "common/findings.h"
#include "common/message_catalogue.h"
#include "disk/boot_viruses.h"
#include "disk/disk_state.h"
#include "disk/sector_reads.h"
#include "platform/pc.h"
#include "report/report_line.h"
#include "report/tallies.h"

namespace rs {

namespace {

constexpr uint8_t FIRST_HARD_DISK = 0x80;
constexpr uint16_t PARTITION_SECTOR_CX = 0x0001;

// Boot sector fields.
constexpr size_t BYTES_PER_SECTOR = 0x0B;
constexpr size_t SECTORS_PER_CLUSTER = 0x0D;
constexpr size_t RESERVED_SECTORS = 0x0E;
constexpr size_t FAT_COUNT = 0x10;
constexpr size_t TOTAL_SECTORS_16 = 0x13;
constexpr size_t SECTORS_PER_TRACK = 0x18;
constexpr size_t HEADS = 0x1A;
constexpr size_t HIDDEN_SECTORS = 0x1C;
constexpr size_t TOTAL_SECTORS_32 = 0x20;
constexpr size_t MARKED_HEAD = 0x13F;  // row 6 writes its place here
constexpr size_t MARKED_SECTOR = 0x140;

constexpr size_t PARTITION_TABLE = 446;
constexpr size_t PARTITION_ENTRY_BYTES = 16;
constexpr uint8_t BOOT_FLAG_ACTIVE = 0x80;

enum class PlaceRule {
  logical_plus_hidden,  // L = word + the signed byte at 1Ch + 1
  logical_marked,       // L = word, and the place written into boot_buffer
  in_found_sector,      // head at 6, CX at 7 of the sector the virus was found in
  fixed,
};

struct FixedPlace {
  uint16_t cylinder_sector = 0;
  uint8_t head = 0;
};

struct CleanCopyRule {
  PlaceRule rule;
  uint16_t word = 0;     // where in the boot sector L is kept
  FixedPlace hard_disk;  // a fixed place on drive 80h and above
  FixedPlace floppy;     // and on a floppy
};

// By row of the boot-virus table.
constexpr std::array<CleanCopyRule, BOOT_VIRUS_COUNT> CLEAN_COPY_RULES = {{
    {PlaceRule::logical_plus_hidden, 0x1F9, {}, {}},
    {PlaceRule::in_found_sector, 0, {}, {}},
    {PlaceRule::logical_plus_hidden, 0x1F7, {}, {}},
    {PlaceRule::fixed, 0, {0x0007, 0}, {0x0003, 1}},
    {PlaceRule::fixed, 0, {0x2708, 0}, {0x2708, 0}},  // cylinder 39, sector 8
    {PlaceRule::fixed, 0, {0x2821, 0}, {0x2821, 0}},  // cylinder 40, sector 33
    {PlaceRule::logical_marked, 0x040, {}, {}},
}};

uint16_t word_at(const uint8_t* sector, size_t offset) {
  return static_cast<uint16_t>(sector[offset] | (sector[offset + 1] << 8));
}

uint32_t dword_at(const uint8_t* sector, size_t offset) {
  return word_at(sector, offset) | (static_cast<uint32_t>(word_at(sector, offset + 2)) << 16);
}

// A byte taken as signed and widened to a 16-bit word, as the 16-bit
// arithmetic of the place rules uses it.
uint16_t signed_byte_word(uint8_t byte) { return static_cast<uint16_t>(static_cast<int8_t>(byte)); }

uint16_t cylinder_sector_of(uint16_t cylinder, uint16_t sector) {
  return static_cast<uint16_t>(((cylinder & 0xFF) << 8) | ((cylinder >> 2) & 0xC0) | (sector & 0x3F));
}

// Logical sector L of the boot sector's geometry as cylinder, head, sector.
std::optional<CleanCopyPlace> logical_place(uint16_t logical, const std::array<uint8_t, SECTOR_BYTES>& boot,
                                            bool marked) {
  const uint16_t per_track = signed_byte_word(boot[SECTORS_PER_TRACK]);
  const uint16_t heads = signed_byte_word(boot[HEADS]);
  if (per_track == 0 || heads == 0) return std::nullopt;
  const auto sector = static_cast<uint16_t>(logical % per_track + 1);
  const auto track = static_cast<uint16_t>(logical / per_track);
  const auto head = static_cast<uint16_t>(track % heads);
  const auto cylinder = static_cast<uint16_t>(track / heads);
  if (marked) {
    // Row 6 writes its place into the buffer that holds the infected sector,
    // not onto the disk; the restore writes the clean copy read from the disk.
    auto& buffer = disk_state().boot_buffer;
    buffer[MARKED_SECTOR] = static_cast<uint8_t>(sector);
    buffer[MARKED_HEAD] = static_cast<uint8_t>(head);
  }
  return CleanCopyPlace{cylinder_sector_of(cylinder, sector), static_cast<uint8_t>(head)};
}

bool power_of_two(uint8_t value) { return value != 0 && (value & (value - 1)) == 0; }

CleanCopyCheck partition_table_check(const std::array<uint8_t, SECTOR_BYTES>& copy, uint32_t disk_sectors) {
  int active = 0;
  for (size_t entry = 0; entry < 4; ++entry) {
    const size_t at = PARTITION_TABLE + PARTITION_ENTRY_BYTES * entry;
    if (copy[at] == BOOT_FLAG_ACTIVE) ++active;
    const uint64_t first = dword_at(copy.data(), at + 8);
    const uint64_t count = dword_at(copy.data(), at + 12);
    if (count != 0 && first + count > disk_sectors) return CleanCopyCheck::entry_outside;
  }
  return active > 1 ? CleanCopyCheck::two_active : CleanCopyCheck::plausible;
}

CleanCopyCheck boot_record_check(const std::array<uint8_t, SECTOR_BYTES>& copy, uint32_t disk_sectors) {
  if (word_at(copy.data(), BYTES_PER_SECTOR) != SECTOR_BYTES) return CleanCopyCheck::bytes_per_sector;
  if (!power_of_two(copy[SECTORS_PER_CLUSTER])) return CleanCopyCheck::cluster_size;
  if (word_at(copy.data(), RESERVED_SECTORS) == 0) return CleanCopyCheck::no_reserved;
  if (copy[FAT_COUNT] != 1 && copy[FAT_COUNT] != 2) return CleanCopyCheck::fat_count;
  const uint16_t small_total = word_at(copy.data(), TOTAL_SECTORS_16);
  const uint32_t total = small_total != 0 ? small_total : dword_at(copy.data(), TOTAL_SECTORS_32);
  if (total == 0 || total > disk_sectors) return CleanCopyCheck::total_outside;
  return CleanCopyCheck::plausible;
}

bool any_boot_virus(const std::array<uint8_t, SECTOR_BYTES>& copy) {
  for (int index = 0; index < BOOT_VIRUS_COUNT; ++index) {
    if (boot_signature_equal(copy.data() + boot_virus_table[index].offset, index)) return true;
  }
  return false;
}

// The first sector of a hard disk holds its partition table; every other
// boot sector, a floppy's included, its BPB.
bool is_partition_sector(const BootSectorAddress& address) {
  return (address.head_drive & 0xFF) >= FIRST_HARD_DISK && (address.head_drive >> 8) == 0 &&
         address.cylinder_sector == PARTITION_SECTOR_CX;
}

// The pass goes on as after the drive choice: the partition sector just
// written read again, with the boot sector it names.
void partition_sector_reread() {
  auto& state = disk_state();
  state.boot_address = BootSectorAddress{PARTITION_SECTOR_CX, FIRST_HARD_DISK};
  read_partition_sector(state.partition_buffer);
}

uint8_t drive_of(const BootSectorAddress& address) { return static_cast<uint8_t>(address.head_drive & 0xFF); }

char refused(MessageName why) {
  report_line(msg(why), "\n");
  findings().boot_restore(why);
  return 'A';
}

// A disk that cannot be written; an image kept in a form that is only read
// names the form.
char refused_read_only(uint8_t drive) {
  const SectorDisk* disk = pc().disk.disk(drive);
  const std::string form = disk ? disk->image_form() : std::string();
  if (form.empty()) return refused("boot_disk_read_only");
  report_line(msg("boot_inside_decoded_image"), form, "\n");
  return 'A';
}

// Reads the copy the row's virus kept of the sector at `infected_at`:
// nothing when it is one to restore, else the text that says why not.
std::optional<MessageName> clean_copy_read(int index, const uint8_t* sector, const BootSectorAddress& infected_at,
                                           std::array<uint8_t, SECTOR_BYTES>& copy) {
  const std::optional<CleanCopyPlace> place = clean_copy_place(index, sector);
  if (!place || read_sector_on_drive(place->cylinder_sector, place->head, copy) == 0) {
    return MessageName("boot_no_clean_copy");
  }
  // The disk-error prompt may have switched the read to another drive: a
  // sector read there is no copy of this one.
  const uint8_t drive = drive_of(infected_at);
  if (drive_of(disk_state().boot_address) != drive) return MessageName("boot_no_clean_copy");
  const CleanCopyCheck check = clean_copy_check(copy, is_partition_sector(infected_at), drive_sectors(drive));
  if (check == CleanCopyCheck::blank) return MessageName("boot_no_clean_copy");
  if (check != CleanCopyCheck::plausible) return MessageName("boot_copy_implausible");
  return std::nullopt;
}

}  // namespace

std::optional<CleanCopyPlace> clean_copy_place(int index, const uint8_t* sector) {
  const CleanCopyRule& rule = CLEAN_COPY_RULES[index];
  const auto& boot = disk_state().boot_buffer;
  switch (rule.rule) {
    case PlaceRule::logical_plus_hidden:
      return logical_place(
          static_cast<uint16_t>(word_at(boot.data(), rule.word) + signed_byte_word(boot[HIDDEN_SECTORS]) + 1), boot,
          false);
    case PlaceRule::logical_marked:
      return logical_place(word_at(boot.data(), rule.word), boot, true);
    case PlaceRule::in_found_sector:
      return CleanCopyPlace{word_at(sector, 7), sector[6]};
    case PlaceRule::fixed:
      break;
  }
  const bool hard_disk = (disk_state().boot_address.head_drive & 0xFF) >= FIRST_HARD_DISK;
  const FixedPlace fixed = hard_disk ? rule.hard_disk : rule.floppy;
  return CleanCopyPlace{fixed.cylinder_sector, fixed.head};
}

CleanCopyCheck clean_copy_check(const std::array<uint8_t, SECTOR_BYTES>& copy, bool partition_sector,
                                uint32_t disk_sectors) {
  if (std::ranges::all_of(copy, [&](uint8_t byte) { return byte == copy[0]; })) return CleanCopyCheck::blank;
  if (copy[510] != 0x55 || copy[511] != 0xAA) return CleanCopyCheck::no_boot_mark;
  if (any_boot_virus(copy)) return CleanCopyCheck::boot_virus;
  return partition_sector ? partition_table_check(copy, disk_sectors) : boot_record_check(copy, disk_sectors);
}

char restore_boot_sector() {
  auto& state = disk_state();
  const uint8_t* sector = nullptr;
  const int index = find_boot_virus(sector);
  if (index == -1) return 'A';
  const bool in_partition_sector = sector == state.partition_buffer.data();
  const BootSectorAddress infected_at =
      in_partition_sector ? BootSectorAddress{PARTITION_SECTOR_CX, FIRST_HARD_DISK} : state.boot_address;
  std::array<uint8_t, SECTOR_BYTES> infected{};
  std::copy_n(sector, SECTOR_BYTES, infected.begin());

  std::array<uint8_t, SECTOR_BYTES> copy{};
  if (const auto refusal = clean_copy_read(index, sector, infected_at, copy)) return refused(*refusal);
  switch (pc().disk.keep_copy(drive_of(infected_at), infected)) {
    case SectorCopy::disk_read_only:
      return refused_read_only(drive_of(infected_at));
    case SectorCopy::not_kept:
      return refused("boot_not_saved");
    case SectorCopy::kept:
      break;
  }
  if (write_sector_at(infected_at.cylinder_sector, infected_at.head_drive, copy) != DISK_OK) {
    return refused_read_only(drive_of(infected_at));
  }
  scan_tallies().boot_restores += 1;
  if (in_partition_sector) partition_sector_reread();
  report_line(msg("boot_restored"), "\n");
  findings().boot_restore("boot_restored");
  return 'C';
}

}  // namespace rs
