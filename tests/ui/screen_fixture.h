#pragma once

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/pc.h"
#include "support/pc_fixture.h"
#include "ui/screen.h"
#include "ui/ui_parts.h"

namespace rs::test {

// A fresh PC whose screen state has been read, as at program start.
class ScreenTest : public LayerTest<UiParts> {
 protected:
  ScreenTest() { screen_init(); }

  static void use_monochrome() {
    pc().video.set_mode(7);
    screen_init();
  }

  // Every cell different from its neighbours, so a misplaced restore shows.
  static void screen_fill_pattern() {
    auto buffer = pc().video.buffer();
    for (size_t i = 0; i < buffer.size(); i += 2) {
      buffer[i] = static_cast<uint8_t>('A' + (i / 2) % 26);
      buffer[i + 1] = static_cast<uint8_t>(i / 2 % 251);
    }
  }

  static std::vector<uint8_t> screen_bytes() {
    const auto buffer = pc().video.buffer();
    return {buffer.begin(), buffer.end()};
  }

  // `length` cells of a row as UTF-8 text.
  static std::string text_at(int col, int row, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += CP437_UTF8[pc().video.char_at(col + i, row)];
    return text;
  }

  static std::string repeat(std::string_view text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
  }

  // A window with a 5 x 3 interior at screen columns 11..15, rows 6..8,
  // yellow on blue inside.
  static void small_window_open() { window_open(11, 6, 5, 3, "", ' ', 0, 7, 0, 14, 1, 7, 0); }

  static std::string interior_row(int row) { return text_at(11, 6 + row, 5); }

  static int open_plain_window(int col, int row, int width, int height) {
    return window_open(col, row, width, height, "", ' ', 0, 7, 1, 7, 1, 15, 1);
  }
};

// The small window open from the start.
class SmallWindowTest : public ScreenTest {
 protected:
  SmallWindowTest() { small_window_open(); }

  // A fresh window in the same place, for the next case of a table.
  static void small_window_reopen() {
    window_close();
    small_window_open();
  }
};

}  // namespace rs::test
