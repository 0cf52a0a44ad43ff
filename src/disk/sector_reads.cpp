#include "disk/sector_reads.h"

#include "common/text_format.h"
#include "disk/disk_state.h"
#include "platform/pc.h"
#include "ui/disk_error_prompt.h"

namespace rs {

namespace {

constexpr uint16_t READ_ONE_SECTOR = 0x0201;
constexpr uint16_t WRITE_ONE_SECTOR = 0x0301;
constexpr uint16_t DRIVE_PARAMETERS = 0x0800;
constexpr uint8_t BOOT_FLAG_ACTIVE = 0x80;
constexpr size_t PARTITION_TABLE = 446;
constexpr size_t PARTITION_ENTRY_BYTES = 16;

// The disk-error prompt about the read that failed, as a key script's user
// is told of it.
char ask_after_failed_read(DiskRequest& request) {
  auto& state = disk_state();
  const KeyQuestion asking(pc().keyboard, format("the disk-error prompt for drive %c: (BIOS drive %02Xh)",
                                                 state.chosen_drive, static_cast<uint16_t>(request.dl())));
  return disk_error_prompt(request.ah(), {request, state.boot_address, state.silent_flips});
}

// One read with the retry rule: 'C' when the sector is in the buffer,
// otherwise what the disk-error prompt answered other than 'R'. `address`
// sets CX and DX afresh for every try, as the prompt may have changed the
// drive byte of BootSectorAddress.
template <typename Address>
char read_with_retry(std::array<uint8_t, SECTOR_BYTES>& buffer, Address address) {
  auto& state = disk_state();
  state.silent_flips = 0;
  for (;;) {
    auto& request = state.disk_request;
    request.ax = READ_ONE_SECTOR;
    address(request);
    pc().disk.interrupt(request, buffer);
    const char answer = request.carry ? ask_after_failed_read(request) : 'C';
    if (answer != 'R') return answer;
  }
}

uint16_t word_at(const std::array<uint8_t, SECTOR_BYTES>& sector, size_t offset) {
  return static_cast<uint16_t>(sector[offset] | (sector[offset + 1] << 8));
}

}  // namespace

int read_partition_sector(std::array<uint8_t, SECTOR_BYTES>& buffer) {
  const char answer = read_with_retry(buffer, [](DiskRequest& request) {
    request.cx = 0x0001;
    request.dx = 0x0080;
  });
  if (answer != 'C') return 0;
  for (size_t entry = 0; entry < 4; ++entry) {
    const size_t at = PARTITION_TABLE + PARTITION_ENTRY_BYTES * entry;
    if (buffer[at] == BOOT_FLAG_ACTIVE) {
      disk_state().boot_address.head_drive = word_at(buffer, at);
      disk_state().boot_address.cylinder_sector = word_at(buffer, at + 2);
      return 1;
    }
  }
  return 0;
}

int read_boot_sector(std::array<uint8_t, SECTOR_BYTES>& buffer) {
  const char answer = read_with_retry(buffer, [](DiskRequest& request) {
    request.cx = disk_state().boot_address.cylinder_sector;
    request.dx = disk_state().boot_address.head_drive;
  });
  return answer == 'C' ? 1 : 0;
}

int read_sector_on_drive(uint16_t cylinder_sector, uint8_t head, std::array<uint8_t, SECTOR_BYTES>& buffer) {
  const char answer = read_with_retry(buffer, [&](DiskRequest& request) {
    request.cx = cylinder_sector;
    request.dx = static_cast<uint16_t>((head << 8) | (disk_state().boot_address.head_drive & 0xFF));
  });
  return answer == 'C' ? 1 : 0;
}

uint8_t write_sector_at(uint16_t cylinder_sector, uint16_t head_drive, std::array<uint8_t, SECTOR_BYTES>& buffer) {
  auto& request = disk_state().disk_request;
  request.ax = WRITE_ONE_SECTOR;
  request.cx = cylinder_sector;
  request.dx = head_drive;
  pc().disk.interrupt(request, buffer);
  return request.carry ? request.ah() : DISK_OK;
}

uint32_t drive_sectors(uint8_t drive) {
  DiskRequest request;
  request.ax = DRIVE_PARAMETERS;
  request.dx = drive;
  pc().disk.interrupt(request, {});
  if (request.carry) return 0;
  const uint32_t cylinders = ((request.cx >> 8) | ((request.cx & 0xC0) << 2)) + 1u;
  const uint32_t heads = (request.dx >> 8) + 1u;
  return cylinders * heads * (request.cx & 0x3F);
}

}  // namespace rs
