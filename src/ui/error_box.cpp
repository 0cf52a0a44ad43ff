#include "ui/error_box.h"

#include <string>

#include "common/findings.h"
#include "common/message_catalogue.h"
#include "common/report_streams.h"
#include "platform/pc.h"
#include "ui/centring.h"
#include "ui/screen.h"
#include "ui/window_layouts.h"

namespace rs {

namespace {
constexpr int ERROR_BOX_WIDTH = window_layout(WindowName::error_box).width;
constexpr int FORMAT_LIMIT = 89;  // the 90-byte format buffer

// DOS character output (INT 21h AH=02h): standard output is the screen.
void dos_character_output(char c) { pc().video.teletype(static_cast<uint8_t>(c)); }

// A text stream on standard output: a line feed goes out as CR LF.
void standard_output_write(std::string_view text) {
  for (const char c : text) {
    if (c == '\n') dos_character_output('\r');
    dos_character_output(c);
  }
}

void message_stream_write(std::string_view text) {
  if (message_state().message_stream_is_printer) {
    printer_write(text);
  } else {
    standard_output_write(text);
  }
}
}  // namespace

void screen_print_line(std::string_view text) {
  Video& video = pc().video;
  const uint8_t mode = video.mode();
  const uint8_t attribute = (mode == 1 || mode == 3 || mode == 4) ? 0x0C : 0x0F;
  const uint8_t row = video.cursor_row();
  uint8_t col = video.cursor_col();
  for (const char c : text) {
    if (col >= VIDEO_COLUMNS) break;
    video.write_char(static_cast<uint8_t>(c), attribute);
    video.set_cursor(row, ++col);
  }
  dos_character_output('\n');
  dos_character_output('\r');
}

void fatal_message_args(std::string_view format, std::span<const FormatArg> args) {
  const std::string text = format_text(format, args, FORMAT_LIMIT);
  if (!text.empty() && text.front() == '!') {
    screen_print_line(text);
    if (message_state().message_stream_is_printer) printer_write(text + "\n");
  } else {
    message_stream_write(text + "\n");
  }
}

void error_box_args(std::string_view format, std::span<const FormatArg> args) {
  const std::string text = format_text(format, args, FORMAT_LIMIT);
  findings().error_shown(std::string_view(text).substr(0, text.find('\n')));
  cursor_hide();
  window_open(WindowName::error_box, msg(78));
  put_centred(ERROR_BOX_WIDTH, 1, text);
  put_centred(ERROR_BOX_WIDTH, 2, msg(35));
  read_key();
  window_close();
}

}  // namespace rs
