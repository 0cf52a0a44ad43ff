#include "disk/sector_reads.h"

#include "common/text_format.h"
#include "disk/disk_state.h"
#include "platform/pc.h"
#include "ui/disk_error_prompt.h"

namespace rs {

namespace {

constexpr uint16_t READ_ONE_SECTOR = 0x0201;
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
// otherwise what the disk-error prompt answered other than 'R'.
char read_with_retry(std::array<uint8_t, SECTOR_BYTES>& buffer, bool from_boot_address) {
  auto& state = disk_state();
  state.silent_flips = 0;
  for (;;) {
    auto& request = state.disk_request;
    request.ax = READ_ONE_SECTOR;
    request.cx = from_boot_address ? state.boot_address.cylinder_sector : 0x0001;
    request.dx = from_boot_address ? state.boot_address.head_drive : 0x0080;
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
  if (read_with_retry(buffer, false) != 'C') return 0;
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
  return read_with_retry(buffer, true) == 'C' ? 1 : 0;
}

}  // namespace rs
