#include "disk/drive_choice.h"

#include <string>

#include "common/findings.h"
#include "common/message_catalogue.h"
#include "disk/disk_state.h"
#include "disk/resident_monitor.h"
#include "disk/sector_reads.h"
#include "platform/pc.h"
#include "ui/error_box.h"

namespace rs {

namespace {
constexpr uint8_t MEDIA_FIXED_DISK = 0xF8;
constexpr uint16_t FIRST_HARD_DISK = 0x80;
}  // namespace

int current_drive() { return pc().dos.current_drive(); }

int drive_code(int dos_drive) {
  uint16_t cx = 0;
  uint8_t media = 0;
  if (auto answer = pc().dos.allocation(static_cast<uint8_t>(dos_drive + 1))) {
    cx = answer->bytes_per_sector;
    media = answer->media_descriptor;
  }
  if (cx == 0) return -1;
  if (media == MEDIA_FIXED_DISK) return FIRST_HARD_DISK;
  return dos_drive;
}

char choose_drive(char letter, char colon) {
  auto& state = disk_state();
  state.boot_address = BootSectorAddress{1, 0};
  monitor_suspend();
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z' || colon != ':') letter = static_cast<char>(current_drive() + 'A');
  const int code = drive_code(letter - 'A');
  state.boot_address.head_drive = static_cast<uint16_t>(code);
  state.chosen_drive = letter;
  state.drive_refused = code == -1;
  if (code == -1) {
    findings().not_examined(Examined::drive, std::string{letter, ':'}, NotExamined::no_such_drive);
    error_box(msg(61));
    return 0;
  }
  state.partition_buffer.fill(0);
  if (state.boot_address.head_drive == FIRST_HARD_DISK) read_partition_sector(state.partition_buffer);
  return letter;
}

}  // namespace rs
