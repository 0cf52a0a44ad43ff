// Shows a known screen through the host terminal, for the tests that look at
// it in a real terminal (tmux). Each key read is shown as its BIOS key word in
// hexadecimal on row 10; "h" hides the cursor, "s" shows it, "q" ends.
//   terminal_probe [mono]
#include <cstdio>
#include <cstring>
#include <string>

#include "host/terminal/terminal.h"
#include "platform/dos_exit.h"

namespace {

constexpr int KEY_ROW = 10;

void put(rs::Video& video, int row, int col, const std::string& bytes, uint8_t attribute) {
  auto cells = video.buffer();
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t cell = (static_cast<size_t>(row) * rs::VIDEO_COLUMNS + static_cast<size_t>(col) + i) * 2;
    cells[cell] = static_cast<uint8_t>(bytes[i]);
    cells[cell + 1] = attribute;
  }
}

void draw_known_screen(rs::Video& video) {
  put(video, 0, 0, "\xC9\xCD\xBB\xBA\xC8\xBC\xDA\xC4\xBF\xB3\xC0\xD9\xB0\xB1\xB2\xDB\xFB\x01\x03\x10\x1E\x7F", 0x1F);
  put(video, 0, 30, std::string("A\0B", 3), 0x07);
  for (int colour = 0; colour < 16; ++colour) {
    put(video, 1, colour, "X", static_cast<uint8_t>(colour));
    put(video, 2, colour, "Y", static_cast<uint8_t>(colour << 4 | 0x0F));
  }
  put(video, 3, 0, "underline", 0x01);
  put(video, 3, 10, "reverse", 0x70);
  video.set_cursor(5, 10);
}

}  // namespace

int main(int argc, char** argv) {
  const bool mono = argc > 1 && std::strcmp(argv[1], "mono") == 0;
  std::string error;
  auto terminal = rs::HostTerminal::open(error);
  if (!terminal) {
    std::fprintf(stderr, "terminal_probe: %s\n", error.c_str());
    return 2;
  }
  rs::Video video(mono ? 7 : 3);
  const int status = rs::run_program(
      [&] {
        draw_known_screen(video);
        std::string keys;
        for (;;) {
          terminal->show(video);
          const uint16_t key = terminal->wait_key();
          if (key == 'q' || key == 0) return;  // 0: a signal asked the program to end
          if (key == 'h') video.set_cursor_shape(0x2000);
          if (key == 's') video.set_cursor_shape(0x0607);
          char word[8];
          std::snprintf(word, sizeof word, "%04X ", key);
          keys += word;
          put(video, KEY_ROW, 0, keys.substr(keys.size() > 80 ? keys.size() - 80 : 0), 0x07);
        }
      },
      error);
  terminal.reset();
  if (!error.empty()) std::fprintf(stderr, "terminal_probe: %s\n", error.c_str());
  return status;
}
