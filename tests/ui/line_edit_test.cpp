#include <gtest/gtest.h>

#include <array>
#include <string>

#include "screen_fixture.h"
#include "ui/screen.h"

namespace rs::test {
namespace {

class LineEditTest : public SmallWindowTest {};

struct EditCase {
  const char* what;
  int col;
  int row;
  const char* keys;
  const char* line;
  std::array<const char*, 3> rows;
};

TEST_F(LineEditTest, TypedKeysAreEchoedAndKeptUntilEnter) {
  const EditCase cases[] = {
      {"no Enter kept", 0, 0, "ab{ENTER}", "ab", {"ab   ", "     ", "     "}},
      {"first Backspace", 0, 0, "{BS}ab{ENTER}", "ab", {"ab   ", "     ", "     "}},
      {"overwrite", 0, 0, "abc{BS}{BS}x{ENTER}", "ax", {"axc  ", "     ", "     "}},
      {"next row", 3, 0, "abcd{ENTER}", "abcd", {"   ab", "cd   ", "     "}},
      {"back a row", 3, 0, "abc{BS}{BS}X{ENTER}", "aX", {"   aX", "c    ", "     "}},
      {"scroll", 0, 2, "abcdefg{ENTER}", "abcdefg", {"     ", "abcde", "fg   "}},
      {"Esc kept", 0, 0, "a{ESC}b{ENTER}", "a\x1b" "b", {"a←b  ", "     ", "     "}},
  };
  for (const EditCase& c : cases) {
    type(c.keys);
    std::array<char, 82> line{};
    read_line_at(c.col, c.row, line);
    EXPECT_STREQ(line.data(), c.line) << c.what;
    for (int row = 0; row < 3; ++row) EXPECT_EQ(interior_row(row), c.rows[row]) << c.what;
    small_window_reopen();
  }
}

TEST_F(LineEditTest, AfterEnterTheCursorsStandWhereTheNextCharacterWouldGo) {
  type("abc{ENTER}");
  std::array<char, 82> line{};
  window_goto(1, 1);
  window_read_line(line);
  EXPECT_STREQ(line.data(), "abc");
  EXPECT_EQ(current_window()->cursor_col, 4);
  EXPECT_EQ(current_window()->cursor_row, 1);
  EXPECT_EQ(pc().video.cursor_col(), 15);
  EXPECT_EQ(pc().video.cursor_row(), 7);
}

struct FullCase {
  size_t size;
  const char* keys;
  const char* line;
  const char* row;
};

TEST_F(LineEditTest, FullBufferTakesOnlyBackspaceAndEnter) {
  const FullCase cases[] = {
      {4, "abcdef{ENTER}", "abc", "abc  "},
      {4, "abcd{BS}x{ENTER}", "abx", "abx  "},
      {1, "ab{ENTER}", "", "     "},
  };
  for (const FullCase& c : cases) {
    type(c.keys);
    std::array<char, 8> memory;
    memory.fill('?');
    read_line_at(0, 0, std::span<char>(memory.data(), c.size));
    EXPECT_STREQ(memory.data(), c.line) << c.keys;
    EXPECT_EQ(interior_row(0), c.row) << c.keys;
    for (size_t i = c.size; i < memory.size(); ++i) EXPECT_EQ(memory[i], '?') << "byte " << i;
    small_window_reopen();
  }
}

TEST_F(LineEditTest, CursorIsShownWhileTypingAndPutBackAfter) {
  for (const bool hidden_before : {true, false}) {
    if (hidden_before) {
      cursor_hide();
    } else {
      cursor_show();
    }
    bool hidden_while_waiting = true;
    pc().keyboard.on_wait = [&] { hidden_while_waiting = pc().video.cursor_hidden(); };
    type("a{ENTER}");
    std::array<char, 8> line{};
    read_line_at(0, 0, line);
    EXPECT_FALSE(hidden_while_waiting);
    EXPECT_EQ(pc().video.cursor_hidden(), hidden_before);
    EXPECT_EQ(ui_state().screen.cursor_visible, !hidden_before);
  }
}

}  // namespace
}  // namespace rs::test
