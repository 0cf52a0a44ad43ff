#include "shell/title.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/message_catalogue.h"
#include "platform/pc.h"
#include "ui/file_error_window.h"
#include "ui/screen.h"
#include "ui/window_layouts.h"

namespace rs {

namespace {

constexpr std::string_view TITLE_FILE = "TARNOLD.ILG";
// The window, frame included, must fit the 80 x 25 screen; it opens at row 3,
// so a picture of 22 or 23 rows would push its last rows and the key caption
// off the screen.
constexpr int LARGEST_WIDTH = 78;
constexpr int LARGEST_HEIGHT = 21;
constexpr int LARGEST_PICTURE = TITLE_BUFFER_BYTES - 1;
constexpr size_t CAPTION_ENDS = 4;  // the two end characters and a blank on each side

[[noreturn]] void refuse(std::string_view reason) {
  exit_with_file_error(message_state().home_dir, TITLE_FILE, msg("title_unusable"), reason);
}

// The width and height bytes are signed; the picture must fit its buffer and
// the screen.
std::string_view size_problem(int8_t width, int8_t height) {
  if (width < 1 || height < 1) return msg("title_size_outside");
  if (width * height > LARGEST_PICTURE) return msg("title_too_many");
  if (width > LARGEST_WIDTH || height > LARGEST_HEIGHT) return msg("title_too_large");
  return {};
}

// Each byte is stored XORed with its index in the picture, modulo 256. A zero
// byte would end the picture and a line feed would break its rows.
void unscramble(std::span<uint8_t> picture) {
  for (size_t i = 0; i < picture.size(); ++i) {
    picture[i] = static_cast<uint8_t>(picture[i] ^ (i & 0xFF));
    if (picture[i] == 0 || picture[i] == '\n') refuse(msg("title_zero_or_line_feed"));
  }
}

struct TitlePicture {
  int width = 0;
  int height = 0;
  std::array<uint8_t, TITLE_BUFFER_BYTES> bytes{};

  std::span<uint8_t> characters() { return std::span(bytes).first(width * height); }
};

// Reads the header and the picture from the open file; the text of what is
// wrong with the file, or an empty text.
std::string_view read_picture(Dos& dos, uint16_t handle, TitlePicture& picture) {
  std::array<uint8_t, 2> header{};
  size_t count = 0;
  if (dos.read(handle, header, count) != DosError::none || count != header.size()) {
    return msg("title_short_header");
  }
  const std::string_view problem =
      size_problem(static_cast<int8_t>(header[0]), static_cast<int8_t>(header[1]));
  if (!problem.empty()) return problem;
  picture.width = header[0];
  picture.height = header[1];
  const auto characters = picture.characters();
  if (dos.read(handle, characters, count) != DosError::none || count != characters.size()) {
    return msg("title_short_picture");
  }
  return {};
}

}  // namespace

void show_title_screen() {
  Dos& dos = pc().dos;
  uint16_t handle = 0;
  const std::string name = message_state().home_dir + std::string(TITLE_FILE);
  if (dos.open(name, OpenMode::read, handle) != DosError::none) {
    exit_with_file_error(message_state().home_dir, TITLE_FILE, "!! Cannot find file TARNOLD.ILG !!", "Aborting...");
  }
  TitlePicture picture;
  const std::string_view problem = read_picture(dos, handle, picture);
  static_cast<void>(dos.close(handle));
  if (!problem.empty()) refuse(problem);
  unscramble(picture.characters());
  WindowLayout layout = window_layout(WindowName::title_picture);
  layout.col = static_cast<int16_t>(40 - picture.width / 2);
  layout.width = static_cast<int16_t>(picture.width);
  layout.height = static_cast<int16_t>(picture.height);
  window_open(layout, "");
  const auto characters = picture.characters();
  window_put_text(
      0, 0, std::string_view(reinterpret_cast<const char*>(characters.data()), characters.size()),
      COLOUR_OF_WINDOW, COLOUR_OF_WINDOW);
  // A caption reaching the right corner of the bottom frame line would wrap
  // into the interior and scroll the picture away; a picture that narrow
  // goes without one.
  const std::string_view caption = msg(96);
  if (caption.size() + CAPTION_ENDS <= static_cast<size_t>(picture.width) + 1)
    window_caption(caption);
  read_key();
}

}  // namespace rs
