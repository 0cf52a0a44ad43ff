#include "disk/boot_viruses.h"

#include <string>

#include "common/findings.h"
#include "common/message_catalogue.h"
#include "common/options.h"
#include "common/report_streams.h"
#include "disk/boot_restore.h"
#include "disk/disk_state.h"
#include "disk/engine_sectors.h"
#include "disk/sector_reads.h"
#include "report/report_line.h"
#include "report/tallies.h"

namespace rs {

const std::array<BootVirusEntry, BOOT_VIRUS_COUNT> boot_virus_table = {{
    {218, {0xF6, 0x06, 0xF7, 0x7D, 0x01, 0x75, 0x42, 0x80}},
    {344, {0xA0, 0x06, 0x7C, 0xA2, 0x09, 0x7C, 0x8B, 0x0E}},
    {218, {0xF6, 0x06, 0xF9, 0x7D, 0x01, 0x75, 0x42, 0x80}},
    {199, {0x0F, 0x7C, 0xB8, 0x15, 0x00, 0xA3, 0x4C, 0x00}},
    {188, {0x25, 0x7F, 0x88, 0x3C, 0x1D, 0x75, 0x04, 0x88}},
    {87, {0xF6, 0x04, 0x2D, 0x07, 0x00, 0xA3, 0x13, 0x04}},
    {339, {0x0A, 0x36, 0x40, 0x01, 0x8B, 0xCA, 0x86, 0xE9}},
}};

bool boot_signature_equal(const uint8_t* bytes, int index) {
  const auto& signature = boot_virus_table[index].signature;
  for (size_t i = 0; i < signature.size(); ++i) {
    if (bytes[i] != signature[i]) return false;
  }
  return true;
}

int find_boot_virus(const uint8_t*& sector) {
  const auto& state = disk_state();
  for (int index = 0; index < BOOT_VIRUS_COUNT; ++index) {
    const uint16_t offset = boot_virus_table[index].offset;
    if (boot_signature_equal(state.partition_buffer.data() + offset, index)) {
      sector = state.partition_buffer.data();
      return index;
    }
    if (boot_signature_equal(state.boot_buffer.data() + offset, index)) {
      sector = state.boot_buffer.data();
      return index;
    }
  }
  return -1;
}

namespace {

// Where the infected sector was read: the partition sector lies at cylinder
// 0, head 0, sector 1 of the first hard disk.
void tell_boot_find(char letter, const uint8_t* sector, int index) {
  const DiskState& state = disk_state();
  BootFind find;
  find.drive = letter;
  find.partition_sector = sector == state.partition_buffer.data();
  find.cylinder_sector = find.partition_sector ? 0x0001 : state.boot_address.cylinder_sector;
  find.head_drive = find.partition_sector ? 0x0080 : state.boot_address.head_drive;
  find.bios_drive = static_cast<uint8_t>(find.head_drive & 0xFF);
  find.row = index;
  find.virus = scan_tallies().hits[FIRST_BOOT_HIT + index].name;
  findings().boot_infected(find);
}

}  // namespace

int check_found_boot_sector(const char* where, bool partition_sector, std::span<const uint8_t, SECTOR_BYTES> sector,
                            std::optional<uint64_t> byte_offset) {
  int index = 0;
  while (index < BOOT_VIRUS_COUNT && !boot_signature_equal(sector.data() + boot_virus_table[index].offset, index)) {
    ++index;
  }
  if (index == BOOT_VIRUS_COUNT) return -1;
  auto& tallies = scan_tallies();
  tallies.found_boot_infections += 1;
  BootFind find;
  find.drive = where[0];
  find.partition_sector = partition_sector;
  find.row = index;
  find.virus = tallies.hits[FIRST_BOOT_HIT + index].name;
  find.image = where;
  find.byte_offset = byte_offset;
  findings().boot_infected(find);
  const ChannelsTogether one_result;
  report_line(msg("image_boot_infected"), where, "\n");
  report_line("%s \n", tallies.hits[FIRST_BOOT_HIT + index].name);
  tallies.hits[FIRST_BOOT_HIT + index].count += 1;
  return 1;
}

int check_boot_sector(char letter) {
  if (read_boot_sector(disk_state().boot_buffer) == 0) {
    findings().not_examined(Examined::boot_sector, std::string{letter, ':'}, NotExamined::unreadable);
    return 0;
  }
  const uint8_t* sector = nullptr;
  const int index = find_boot_virus(sector);
  if (index == -1) return -1;
  tell_boot_find(letter, sector, index);
  auto& tallies = scan_tallies();
  tallies.boot_infections += 1;
  const ChannelsTogether one_result;
  report_line(msg(42), letter, "\n");
  report_line("%s \n", tallies.hits[FIRST_BOOT_HIT + index].name);
  tallies.hits[FIRST_BOOT_HIT + index].count += 1;
  return 1;
}

// With switch R a find is followed by the restore, and the drive is tested
// again for as long as the restore succeeds. Other signature engines test
// the sectors as they were first read.
void scan_boot_sector(char letter) {
  // The infected boot sectors of disk images the walk met count with the
  // drive's own.
  scan_tallies().boot_infections = scan_tallies().found_boot_infections;
  scan_tallies().boot_restores = 0;
  int found = check_boot_sector(letter);
  const DriveSectors first_read = drive_sectors_now(found != 0);
  int repeats = 0;
  while (found == 1 && scan_options().repair && repeats < BOOT_RESTORES_AT_MOST && restore_boot_sector() == 'C') {
    ++repeats;
    found = check_boot_sector(letter);
  }
  engine_test_drive_sectors(letter, first_read);
}

}  // namespace rs
