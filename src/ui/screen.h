#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/text_format.h"

namespace rs {

inline constexpr int WINDOW_STACK_SIZE = 10;
inline constexpr size_t WINDOW_FORMAT_BYTES = 90;  // at most 89 characters of formatted output
inline constexpr uint8_t COLOUR_OF_WINDOW = 255;   // takes that half of the current window's attribute

struct ScreenState {
  uint8_t start_mode = 3;
  uint16_t columns = 80;
  uint8_t page = 0;
  uint16_t buffer_segment = 0xB800;
  bool colour = true;
  uint16_t start_row = 0;
  uint16_t start_column = 0;
  uint16_t start_shape = 0;
  bool cursor_visible = true;
};

struct Window {
  int16_t left = 0;
  int16_t top = 0;
  int16_t width = 0;
  int16_t height = 0;
  int16_t cursor_col = 0;
  int16_t cursor_row = 0;
  std::unique_ptr<uint8_t[]> saved;
  uint8_t fill_attr = 0;
  uint8_t frame_style = 0;
  uint8_t frame_attr = 0;
};

struct UiState {
  ScreenState screen;
  std::array<Window, WINDOW_STACK_SIZE> window_stack;
  int window_count = 0;
};

// The one screen state and window stack of the program.
UiState& ui_state();

// colour_map row 0 (monochrome) and row 1 (colour); frame_chars and
// caption_ends by frame style.
extern const std::array<std::array<uint8_t, 8>, 2> colour_map;
extern const std::array<std::array<uint8_t, 6>, 4> frame_chars;
extern const std::array<std::array<uint8_t, 2>, 4> caption_ends;

void screen_init();
void screen_restore();
void cursor_hide();
void cursor_show();

int window_open(int col, int row, int width, int height, std::string_view title, uint8_t fill,
                int style, int frame_fg, int frame_bg, int fill_fg, int fill_bg, int title_fg,
                int title_bg);
int window_close();
void window_close_all();
Window* current_window();

void window_caption(std::string_view text);
void window_put_text(int col, int row, std::string_view text, int fg, int bg);
void window_goto(int col, int row);
void window_scroll_up(int lines, uint8_t attribute);
void draw_text_at(int col, int row, std::string_view text, int fg, int bg, int highlight,
                  int highlight_colour);

// The text window_printf draws for a format and its arguments.
std::string window_text(std::string_view format, std::span<const FormatArg> args);
void window_printf_args(std::string_view format, std::span<const FormatArg> args);
void window_printf_color_args(int fg, int bg, std::string_view format, std::span<const FormatArg> args);

template <typename... Args>
void window_printf(std::string_view format_string, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  window_printf_args(format_string, list);
}

template <typename... Args>
void window_printf_color(int fg, int bg, std::string_view format_string, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  window_printf_color_args(fg, bg, format_string, list);
}

// Reads typed characters until Enter into buffer (capacity bytes, terminator
// included); once the buffer is full further characters are ignored, while
// Backspace and Enter still work.
void window_read_line(std::span<char> buffer);
void read_line_at(int col, int row, std::span<char> buffer);

// DOS's key read without echo (INT 21h AH=08h).
uint8_t read_key();

}  // namespace rs
