// The title screen over any TARNOLD.ILG.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/message_catalogue.h"
#include "fuzz_pc.h"
#include "platform/dos_exit.h"
#include "shell/title.h"
#include "ui/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using rs::fuzz::check;
  rs::fuzz::FuzzPc fuzz_pc(" ");
  fuzz_pc.install_home_file("TARNOLD.ILG", std::span(data, size));
  rs::message_state().messages[96] = "Press any key";
  rs::screen_init();
  const int status = rs::run_program(rs::show_title_screen);
  const int windows = rs::ui_state().window_count;
  if (status == 0) {
    check(windows == 1, "the title window stays open for the first turn");
    const rs::Window& window = rs::ui_state().window_stack[0];
    check(window.left >= 0 && window.top >= 0 && window.left + window.width <= 80 &&
              window.top + window.height <= 25,
          "the title window lies on the screen");
  } else {
    check(status == 1, "a title file that cannot be used ends the run with status 1");
    check(windows == 0, "the error window is closed");
  }
  check(fuzz_pc.keys.exhausted(), "the one key was read");
  return 0;
}
