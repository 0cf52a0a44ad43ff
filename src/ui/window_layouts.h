#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rs {

// Colour numbers: 0 to 7, +8 for high intensity in a foreground.
enum Colour : uint8_t {
  BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, WHITE,
  GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, BRIGHT_WHITE,
};

// The rows of frame_chars and caption_ends.
enum FrameStyle : uint8_t { FRAME_SINGLE, FRAME_DOUBLE_SIDES, FRAME_DOUBLE_TOP_BOTTOM, FRAME_DOUBLE };

enum WindowFill : uint8_t {
  FILL_BLANK,
  FILL_SHADE_ON_MONO,  // blank, but the light shade B0h on a monochrome display
};

struct ColourPair {
  Colour fg;
  Colour bg;
};

enum class WindowName : uint8_t {
  background,
  memory_check,
  drive_note,
  scan,
  prompt,
  line_entry,
  settings,
  title_picture,
  start_up_error,
  error_box,
  error_prompt,  // the disk-error and the file-write error prompts
  summary,
  hit_list,
};

struct WindowLayout {
  WindowName name;
  int16_t col;  // the frame's top-left corner, from 1
  int16_t row;
  int16_t width;  // the interior; the frame adds a cell on every side
  int16_t height;
  WindowFill fill;
  FrameStyle style;
  ColourPair frame;
  ColourPair interior;
  ColourPair title;
};

// Every window the program opens. The title picture's column and size come
// from the picture itself.
inline constexpr std::array<WindowLayout, 13> WINDOW_LAYOUTS{{
    // window                    col row   w   h  fill                style                    frame                   interior                title
    {WindowName::background,       1,  1, 78, 23, FILL_SHADE_ON_MONO, FRAME_DOUBLE,            {RED, WHITE},           {WHITE, BLUE},          {WHITE, CYAN}},
    {WindowName::memory_check,    14, 12, 52,  3, FILL_BLANK,         FRAME_DOUBLE,            {BLACK, CYAN},          {RED, CYAN},            {RED, WHITE}},
    {WindowName::drive_note,      16, 17, 48,  3, FILL_BLANK,         FRAME_SINGLE,            {RED, CYAN},            {BLACK, CYAN},          {BLACK, WHITE}},
    {WindowName::scan,            15,  3, 51, 20, FILL_BLANK,         FRAME_DOUBLE,            {BRIGHT_WHITE, CYAN},   {BLACK, CYAN},          {YELLOW, RED}},
    {WindowName::prompt,          25, 17, 30,  5, FILL_BLANK,         FRAME_SINGLE,            {RED, CYAN},            {BLACK, CYAN},          {BLACK, WHITE}},
    {WindowName::line_entry,      20, 18, 30,  5, FILL_BLANK,         FRAME_SINGLE,            {RED, CYAN},            {BLACK, CYAN},          {BLACK, WHITE}},
    {WindowName::settings,        17,  7, 50, 12, FILL_BLANK,         FRAME_DOUBLE_SIDES,      {BLUE, GREEN},          {BLUE, GREEN},          {BRIGHT_WHITE, MAGENTA}},
    {WindowName::title_picture,    0,  3,  0,  0, FILL_BLANK,         FRAME_DOUBLE_TOP_BOTTOM, {LIGHT_MAGENTA, BLACK}, {YELLOW, BLACK},        {YELLOW, BLACK}},
    {WindowName::start_up_error,  10, 12, 60,  3, FILL_BLANK,         FRAME_DOUBLE,            {YELLOW, RED},          {BRIGHT_WHITE, RED},    {YELLOW, RED}},
    {WindowName::error_box,       14, 12, 50,  3, FILL_BLANK,         FRAME_DOUBLE,            {YELLOW, RED},          {BRIGHT_WHITE, RED},    {YELLOW, RED}},
    {WindowName::error_prompt,    20, 12, 40,  5, FILL_BLANK,         FRAME_DOUBLE,            {YELLOW, RED},          {BRIGHT_WHITE, RED},    {YELLOW, RED}},
    {WindowName::summary,          5, 10, 35,  8, FILL_BLANK,         FRAME_SINGLE,            {RED, WHITE},           {LIGHT_MAGENTA, BLACK}, {RED, WHITE}},
    {WindowName::hit_list,        40,  3, 35, 19, FILL_BLANK,         FRAME_DOUBLE_TOP_BOTTOM, {GREEN, BLACK},         {YELLOW, BLACK},        {BLUE, GREEN}},
}};

constexpr const WindowLayout& window_layout(WindowName name) {
  return WINDOW_LAYOUTS[static_cast<size_t>(name)];
}

constexpr bool window_layouts_in_name_order() {
  for (size_t i = 0; i < WINDOW_LAYOUTS.size(); ++i) {
    if (static_cast<size_t>(WINDOW_LAYOUTS[i].name) != i) return false;
  }
  return true;
}
static_assert(window_layouts_in_name_order(), "window_layout finds a row by its name's number");

// window_open with a layout of the table (or one made from it) and a title.
int window_open(const WindowLayout& layout, std::string_view title);
int window_open(WindowName name, std::string_view title = {});

}  // namespace rs
