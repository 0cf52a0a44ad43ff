/*
 * Records the video mode, screen geometry and cursor found at start, and puts the mode and cursor
 * position back at the end. screen_init must run first: cursor_show and screen_restore use what it
 * stored, and before it the state holds its defaults. Everything shared lives in the one UiState,
 * whose window stack tells cursor_show where to put the cursor.
 */
#include "ui/screen.h"

#include "platform/pc.h"

#include "common/part_state.h"

namespace rs {

namespace {
constexpr uint8_t MODE_MONOCHROME = 7;
constexpr uint16_t SEGMENT_MONOCHROME = 0xB000;
constexpr uint16_t SEGMENT_COLOUR = 0xB800;
// CH bit 5 set: the cursor is switched off.
constexpr uint16_t CURSOR_SHAPE_HIDDEN = 0x2120;
}  // namespace

UiState& ui_state() { return PartState<UiState>::current(); }

Window* current_window() {
  UiState& ui = ui_state();
  return ui.window_count > 0 ? &ui.window_stack[ui.window_count - 1] : nullptr;
}

void screen_init() {
  ScreenState& screen = ui_state().screen;
  const Video& video = pc().video;
  screen.start_mode = video.mode();
  screen.columns = video.columns();
  screen.page = video.page();
  screen.buffer_segment =
      screen.start_mode == MODE_MONOCHROME ? SEGMENT_MONOCHROME : SEGMENT_COLOUR;
  // Modes 0 and 2 are the grey-shade text modes: they count as monochrome.
  screen.colour =
      screen.buffer_segment == SEGMENT_COLOUR && screen.start_mode != 0 && screen.start_mode != 2;
  screen.cursor_visible = true;
  screen.start_row = video.cursor_row();
  screen.start_column = video.cursor_col();
  screen.start_shape = video.cursor_shape();
}

void screen_restore() {
  const ScreenState& screen = ui_state().screen;
  // The mode goes first, because a BIOS mode set homes the cursor.
  pc().video.set_mode(screen.start_mode);
  pc().video.set_cursor(static_cast<uint8_t>(screen.start_row),
                        static_cast<uint8_t>(screen.start_column));
}

void cursor_hide() {
  pc().video.set_cursor_shape(CURSOR_SHAPE_HIDDEN);
  ui_state().screen.cursor_visible = false;
}

void cursor_show() {
  ScreenState& screen = ui_state().screen;
  pc().video.set_cursor_shape(screen.start_shape);
  if (const Window* window = current_window()) {
    // Window cursor positions count from 0 inside the frame: with top 11 and cursor_row 1 the
    // cursor lands on screen row 13.
    pc().video.set_cursor(static_cast<uint8_t>(window->top + window->cursor_row + 1),
                          static_cast<uint8_t>(window->left + window->cursor_col + 1));
  }
  screen.cursor_visible = true;
}

uint8_t read_key() { return pc().keyboard.read_key(); }

}  // namespace rs
