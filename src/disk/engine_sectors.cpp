#include "disk/engine_sectors.h"

#include <span>
#include <string>

#include "common/report_streams.h"
#include "disk/disk_state.h"
#include "platform/pc.h"
#include "report/engine_lines.h"

namespace rs {

namespace {

constexpr uint16_t FIRST_HARD_DISK = 0x80;

std::string bios_disk_file(uint8_t bios_drive) {
  const SectorDisk* disk = pc().disk.disk(bios_drive);
  return disk ? disk->host_file() : std::string();
}

void engine_test_sector(const EngineSubject& subject, std::span<const uint8_t, SECTOR_BYTES> bytes) {
  const std::array<std::span<const uint8_t>, 1> pieces = {bytes};
  const EngineAnswer answer = pc().host.engines_scan(pieces, subject);
  {
    const ChannelsTogether one_result;
    report_engine_answer(subject, answer, false);
  }
  tell_engine_answer(subject, answer);
}

}  // namespace

DriveSectors drive_sectors_now(bool read) {
  const DiskState& state = disk_state();
  DriveSectors sectors;
  sectors.read = read;
  sectors.bios_drive = static_cast<uint8_t>(state.boot_address.head_drive & 0xFF);
  // DH holds the head of the boot sector read: the drive is the low byte.
  sectors.hard_disk = sectors.bios_drive == FIRST_HARD_DISK;
  sectors.partition = state.partition_buffer;
  sectors.boot = state.boot_buffer;
  return sectors;
}

void engine_test_drive_sectors(char letter, const DriveSectors& sectors) {
  if (!pc().host.engines_asked() || !sectors.read) return;
  EngineSubject subject;
  subject.target = EngineTarget::sector;
  subject.dos_path = std::string{letter, ':'};
  subject.kind = "sector";
  if (sectors.hard_disk) {
    subject.host_path = bios_disk_file(static_cast<uint8_t>(FIRST_HARD_DISK));
    subject.sector = "partition";
    engine_test_sector(subject, sectors.partition);
  }
  subject.host_path = bios_disk_file(sectors.bios_drive);
  subject.sector = sectors.hard_disk ? "boot" : "floppy";
  engine_test_sector(subject, sectors.boot);
}

void engine_test_found_sector(const char* where, const char* image, const ContainerSector& sector) {
  if (!pc().host.engines_asked()) return;
  EngineSubject subject;
  subject.target = EngineTarget::sector;
  subject.dos_path = where;
  subject.host_path = pc().host.host_file_of(image);
  subject.kind = "sector";
  subject.sector = sector.partition_sector ? "partition" : sector.where.empty() ? "floppy" : "boot";
  engine_test_sector(subject, sector.bytes);
}

}  // namespace rs
