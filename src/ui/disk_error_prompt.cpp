#include <array>

#include "disk/drive_access.h"
#include "shell/messages.h"
#include "shell/program.h"
#include "ui/centring.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace rs {

namespace {

constexpr uint8_t CLASS_MASK = 0xE2;
constexpr uint8_t CLASS_MEDIUM = 0x02;
constexpr uint8_t CLASS_NOT_READY = 0x80;
constexpr uint8_t CLASS_FLIP_DRIVE = 0x60;
// A read that keeps failing in the flip class would otherwise retry for ever.
constexpr int SILENT_FLIPS_BEFORE_ASKING = 2;
constexpr int PROMPT_WIDTH = 40;

void put_centred(int row, std::string_view text) {
  window_put_text(centre_offset(PROMPT_WIDTH, text.size()), row, text, COLOUR_OF_WINDOW, COLOUR_OF_WINDOW);
}

}  // namespace

char disk_error_prompt(uint8_t status) {
  const std::array<std::string_view, 3> items = {msg(71), msg(73), msg(72)};
  disk_reset();
  auto& state = disk_state();
  const uint8_t error_class = status & CLASS_MASK;
  if (error_class == CLASS_FLIP_DRIVE && state.silent_flips < SILENT_FLIPS_BEFORE_ASKING) {
    ++state.silent_flips;
    auto& drive = state.boot_address.head_drive;
    const uint8_t flipped = (drive & 0xFF) == 0 ? 1 : 0;
    drive = static_cast<uint16_t>((drive & 0xFF00) | flipped);
    return 'R';
  }
  state.silent_flips = 0;
  window_open(20, 12, PROMPT_WIDTH, 5, msg(78), ' ', 3, 14, 4, 15, 4, 14, 4);
  if (error_class == CLASS_MEDIUM) {
    put_centred(1, msg(38));
    put_centred(2, msg(51));
  } else if (error_class == CLASS_NOT_READY) {
    put_centred(1, msg(39));
  } else {
    put_centred(1, msg(40));
  }
  const int choice = menu_choose(2, 4, items, 3, 3, 1, 2, 0, 0, 4, 0, 14);
  if (choice == 0) program_exit();
  window_close();
  return choice == 1 ? 'R' : choice == 2 ? 'I' : 'A';
}

}  // namespace rs
