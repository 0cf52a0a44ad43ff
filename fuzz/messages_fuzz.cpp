// The message file: any vmsgs.txt loaded at start-up, then its messages used
// the ways the program uses them: window titles and captions, centred lines,
// formats of window output and of error boxes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/message_catalogue.h"
#include "fuzz_pc.h"
#include "platform/dos_exit.h"
#include "shell/message_file.h"
#include "ui/centring.h"
#include "ui/error_box.h"
#include "ui/file_error_window.h"
#include "ui/screen.h"
#include "ui/window_layouts.h"

namespace {

// The kinds of argument the program's formats receive: a path, a count, a
// long total, a drive letter, the line end.
void messages_use() {
  const std::array<rs::FormatArg, 5> typical = {
      rs::FormatArg("C:\\GAMES\\PACMAN.COM"), rs::FormatArg(int16_t{12}),
      rs::FormatArg(uint32_t{123456}), rs::FormatArg('C'), rs::FormatArg("\n")};
  rs::window_open(rs::WindowName::scan, rs::msg(52));
  rs::window_caption(rs::msg(97));
  rs::put_centred(50, 1, rs::msg(47));
  for (int n = 0; n < rs::message_state().message_count; ++n) {
    rs::window_printf_args(rs::msg(n), typical);
  }
  rs::error_box(rs::msg(14), "/Q");
  rs::window_close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using rs::fuzz::check;
  rs::fuzz::FuzzPc fuzz_pc("  ");
  fuzz_pc.install_home_file("VMSGS.TXT", std::span(data, size));
  rs::screen_init();
  const int status = rs::run_program(rs::load_messages);
  if (status != 0) {
    check(status == 1, "a file that cannot be used ends the run with status 1");
    check(rs::ui_state().window_count == 0, "the error window is closed");
    return 0;
  }
  const auto& state = rs::message_state();
  check(state.message_count >= rs::MESSAGES_NEEDED && state.message_count <= rs::MESSAGE_SLOTS,
        "a loaded catalogue holds the messages the program uses");
  for (int n = 0; n < state.message_count; ++n) {
    check(state.messages[n].has_value(), "every counted message is there");
    check(state.messages[n]->size() < rs::MESSAGE_PIECE_BYTES, "a message fits its line piece");
  }
  check(rs::run_program(messages_use) == 0, "using the messages does not end the run");
  check(rs::ui_state().window_count == 0, "every window is closed again");
  return 0;
}
