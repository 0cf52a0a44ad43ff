// The named-message file: any vmsgsx.txt loaded at start-up, then every text
// of the program's own used as the format its callers use it as.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/message_catalogue.h"
#include "common/message_table.h"
#include "common/text_format.h"
#include "fuzz_pc.h"
#include "platform/dos_exit.h"
#include "shell/message_file.h"
#include "ui/screen.h"
#include "ui/window_layouts.h"

namespace {

// The texts as their callers pass them: a path or a count, then the line end.
void named_messages_use() {
  const std::array<rs::FormatArg, 2> path = {rs::FormatArg("C:\\GAMES\\PACMAN.COM"), rs::FormatArg("\n")};
  const std::array<rs::FormatArg, 2> count = {rs::FormatArg(uint16_t{3}), rs::FormatArg("\n")};
  rs::window_open(rs::WindowName::scan, "");
  for (int row = 0; row < rs::MESSAGE_ROWS; ++row) {
    const rs::MessageRow& message = rs::MESSAGE_TABLE[row];
    if (message.kind != rs::MessageKind::named) continue;
    const auto& given = rs::message_state().named[row];
    const std::string_view text = given ? std::string_view(*given) : message.text;
    rs::window_printf_args(text, message.conversions.starts_with("%u") ? std::span(count) : std::span(path));
  }
  rs::window_close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using rs::fuzz::check;
  rs::fuzz::FuzzPc fuzz_pc;
  fuzz_pc.install_home_file("VMSGSX.TXT", std::span(data, size));
  rs::screen_init();
  rs::find_home_dir("Z:\\RETROSCN.EXE");
  check(rs::run_program(rs::load_named_messages) == 0, "loading the named texts never ends the run");
  const auto lines = static_cast<size_t>(std::count(data, data + size, uint8_t{'\n'})) + 1;
  check(fuzz_pc.machine->notes.size() <= lines, "at most one note a line");
  for (int row = 0; row < rs::MESSAGE_ROWS; ++row) {
    const auto& given = rs::message_state().named[row];
    if (!given) continue;
    check(rs::MESSAGE_TABLE[row].kind == rs::MessageKind::named, "only named texts are given");
    check(!given->empty(), "a given text is never empty");
    check(rs::format_conversions(*given) == rs::MESSAGE_TABLE[row].conversions,
          "a given text takes its default's arguments");
  }
  check(rs::run_program(named_messages_use) == 0, "using the texts does not end the run");
  check(rs::ui_state().window_count == 0, "every window is closed again");
  return 0;
}
