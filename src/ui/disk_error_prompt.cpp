/*
 * Decides what follows a failed BIOS disk read. disk_error_prompt resets the disk, sorts the
 * status into a class and either flips the drive byte and retries unasked, or asks through
 * disk_problem_ask. That function leaves its window open, so the caller closes it.
 */
#include "ui/disk_error_prompt.h"

#include <array>
#include <string_view>

#include "common/message_catalogue.h"
#include "common/program_exit.h"
#include "platform/pc.h"
#include "ui/centring.h"
#include "ui/menu_choose.h"
#include "ui/screen.h"
#include "ui/window_layouts.h"

namespace rs {

namespace {

// Keeps the bits that tell the classes apart: status 0x03 gives 0x02, medium, while 0x40 stays
// 0x40 and falls to other.
constexpr uint8_t CLASS_MASK = 0xE2;
constexpr uint8_t CLASS_MEDIUM = 0x02;
constexpr uint8_t CLASS_NOT_READY = 0x80;
constexpr uint8_t CLASS_FLIP_DRIVE = 0x60;
// A read that keeps failing in the flip class would otherwise retry for ever.
constexpr int SILENT_FLIPS_BEFORE_ASKING = 2;
constexpr int PROMPT_WIDTH = window_layout(WindowName::error_prompt).width;
constexpr uint16_t DISK_RESET = 0x0000;

DiskProblem problem_of_class(uint8_t error_class) {
  if (error_class == CLASS_MEDIUM) return DiskProblem::medium;
  if (error_class == CLASS_NOT_READY) return DiskProblem::not_ready;
  return DiskProblem::other;
}

}  // namespace

int disk_problem_ask(DiskProblem problem, int menu_x) {
  window_open(WindowName::error_prompt, msg(78));
  if (problem == DiskProblem::medium) {
    put_centred(PROMPT_WIDTH, 1, msg(38));
    put_centred(PROMPT_WIDTH, 2, msg(51));
  } else if (problem == DiskProblem::not_ready) {
    put_centred(PROMPT_WIDTH, 1, msg(39));
  } else {
    put_centred(PROMPT_WIDTH, 1, msg(40));
  }
  const std::array<std::string_view, 3> items = {msg(71), msg(73), msg(72)};
  return menu_choose(menu_x, 4, items, 3, 3, 1, 2, 0, 0, 4, 0, 14);
}

char disk_error_prompt(uint8_t status, FailedDiskRead read) {
  // This overwrites ax in the caller's own request block, so a retry has to set it again.
  read.request.ax = DISK_RESET;
  pc().disk.interrupt(read.request, {});
  const uint8_t error_class = status & CLASS_MASK;
  if (error_class == CLASS_FLIP_DRIVE && read.silent_flips < SILENT_FLIPS_BEFORE_ASKING) {
    ++read.silent_flips;
    auto& drive = read.boot_address.head_drive;
    // Only the low byte changes: 0x0100 becomes 0x0101, and any nonzero low byte becomes 0.
    const uint8_t flipped = (drive & 0xFF) == 0 ? 1 : 0;
    drive = static_cast<uint16_t>((drive & 0xFF00) | flipped);
    return 'R';
  }
  read.silent_flips = 0;
  const int choice = disk_problem_ask(problem_of_class(error_class), 2);
  if (choice == 0) program_exit();
  window_close();
  // Item 0 has ended the program by now; Esc, as -1, falls through to 'A'.
  return choice == 1 ? 'R' : choice == 2 ? 'I' : 'A';
}

}  // namespace rs
