// The host terminal seen from a real terminal: a probe program draws a known
// text buffer in a tmux pane; the tests read back glyphs, colours, the cursor
// and the keys tmux types.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "support/tmux_session.h"

namespace rs::test {
namespace {

// One cell as the terminal shows it.
struct Cell {
  std::string glyph;
  int fg = -1;  // -1: the terminal's default
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool underline = false;
};

void apply_sgr(const std::vector<int>& codes, Cell& pen) {
  for (size_t i = 0; i < codes.size(); ++i) {
    const int c = codes[i];
    if (c == 0) pen = Cell{};
    else if (c == 1) pen.bold = true;
    else if (c == 4) pen.underline = true;
    else if (c == 5) pen.blink = true;
    else if (c == 22) pen.bold = false;
    else if (c == 24) pen.underline = false;
    else if (c == 25) pen.blink = false;
    else if (c >= 30 && c <= 37) pen.fg = c - 30;
    else if (c == 39) pen.fg = -1;
    else if (c >= 40 && c <= 47) pen.bg = c - 40;
    else if (c == 49) pen.bg = -1;
    else if (c >= 90 && c <= 97) pen.fg = c - 90 + 8;
    else if ((c == 38 || c == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      (c == 38 ? pen.fg : pen.bg) = codes[i + 2];
      i += 2;
    }
  }
}

// `capture-pane -e` output as rows of cells. tmux writes only the changes of
// style from one cell to the next, across line ends too.
std::vector<std::vector<Cell>> styled_rows(const std::string& text) {
  std::vector<std::vector<Cell>> rows(1);
  Cell pen;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      const size_t end = text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> codes;
        std::istringstream parameters(text.substr(i + 2, end - i - 2));
        std::string code;
        while (std::getline(parameters, code, ';')) codes.push_back(code.empty() ? 0 : std::stoi(code));
        if (codes.empty()) codes.push_back(0);
        apply_sgr(codes, pen);
      }
      i = end + 1;
      continue;
    }
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    Cell cell = pen;
    cell.glyph = text.substr(i, length);
    rows.back().push_back(cell);
    i += length;
  }
  return rows;
}

class TerminalScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }

  std::unique_ptr<TmuxSession> start(const std::string& term, bool mono = false) {
    TmuxSession::Options options;
    options.term = term;
    std::vector<std::string> command = {TERMINAL_PROBE};
    if (mono) command.push_back("mono");
    auto tmux = std::make_unique<TmuxSession>(command, options);
    EXPECT_TRUE(tmux->wait_for("reverse")) << tmux->transcript();
    return tmux;
  }

  static std::vector<Cell> row(const TmuxSession& tmux, int number) {
    const auto rows = styled_rows(tmux.styled_screen());
    return number < static_cast<int>(rows.size()) ? rows[number] : std::vector<Cell>{};
  }
};

TEST_F(TerminalScreenTest, CodePage437GlyphsIncludingControlCodes) {
  auto tmux = start("tmux-256color");
  const auto cells = row(*tmux, 0);
  ASSERT_GE(cells.size(), 33u);
  std::string glyphs;
  for (size_t i = 0; i < 22; ++i) glyphs += cells[i].glyph;
  EXPECT_EQ(glyphs, "╔═╗║╚╝┌─┐│└┘░▒▓█√☺♥►▲⌂");
  EXPECT_EQ(cells[30].glyph + cells[31].glyph + cells[32].glyph, "A B") << "NUL shows as a blank";
}

// Where the locale's character set is not UTF-8, frames and shades come from
// the terminal's line-drawing set (shifted in with SO, out with SI) and the
// other glyphs are ASCII: nothing above 7Fh reaches the terminal.
TEST_F(TerminalScreenTest, NonUtf8LocaleDrawsWithTheLineDrawingSetAndAscii) {
  TempFolder folder;
  TmuxSession::Options options;
  options.output_file = (folder / "output").string();
  TmuxSession tmux({"env", "-u", "LC_ALL", "-u", "LC_CTYPE", "LANG=C", TERMINAL_PROBE}, options);
  ASSERT_TRUE(tmux.wait_for("reverse")) << tmux.transcript();
  std::string row = tmux.styled_screen();
  row = row.substr(0, row.find('\n'));
  std::string glyphs;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\x1b') {
      i = row.find('m', i);
      continue;
    }
    glyphs += row[i];
  }
  EXPECT_EQ(glyphs.substr(0, 26), "\x0elqkxmjlqkxmjaaa0\x0f*o*\x0e+-\x0f^");
  tmux.press({"q"});
  ASSERT_EQ(tmux.wait_for_exit(), 0) << tmux.transcript();
  std::string output = read_file(folder / "output");
  for (int tries = 0; tries < 100 && output.find("--- exit") == std::string::npos; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the recording may lag behind
    output = read_file(folder / "output");
  }
  ASSERT_NE(output.find("reverse"), std::string::npos);
  for (const char byte : output) ASSERT_LT(static_cast<unsigned char>(byte), 0x80);
}

// A terminal larger than the screen shows it in the middle, and follows a
// change of size.
TEST_F(TerminalScreenTest, LargerTerminalShowsTheScreenCentred) {
  TmuxSession::Options options;
  options.columns = 120;
  options.rows = 40;
  TmuxSession tmux({TERMINAL_PROBE}, options);
  ASSERT_TRUE(tmux.wait_for("reverse")) << tmux.transcript();
  auto expect_at = [&](int left, int top) {
    const auto rows = styled_rows(tmux.styled_screen());
    ASSERT_GT(static_cast<int>(rows.size()), top);
    for (int r = 0; r < top; ++r) {
      for (const Cell& cell : rows[r]) EXPECT_EQ(cell.glyph, " ") << "row " << r;
    }
    const auto& first = rows[top];
    ASSERT_GT(static_cast<int>(first.size()), left + 2);
    for (int col = 0; col < left; ++col) EXPECT_EQ(first[col].glyph, " ") << col;
    EXPECT_EQ(first[left].glyph + first[left + 1].glyph + first[left + 2].glyph, "╔═╗");
    EXPECT_EQ(tmux.pane_value("#{cursor_x},#{cursor_y}"),
              std::to_string(left + 10) + "," + std::to_string(top + 5));
  };
  expect_at(20, 7);
  tmux.resize(100, 30);
  ASSERT_TRUE(tmux.wait_for_absence(std::string(20, ' ') + "╔")) << tmux.screen();
  tmux.press({"x"});  // a key, so that the probe draws again
  ASSERT_TRUE(tmux.wait_for("0078")) << tmux.screen();
  expect_at(10, 2);
}

TEST_F(TerminalScreenTest, SixteenColoursOn256ColourTerminal) {
  auto tmux = start("tmux-256color");
  const std::vector<int> foregrounds = {16, 19, 34, 37, 124, 127, 130, 248,
                                        240, 63, 83, 87, 203, 207, 227, 231};
  const auto fg_row = row(*tmux, 1);
  const auto bg_row = row(*tmux, 2);
  ASSERT_GE(fg_row.size(), 16u);
  ASSERT_GE(bg_row.size(), 16u);
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(fg_row[colour].fg, foregrounds[colour]) << "foreground " << colour;
    EXPECT_EQ(fg_row[colour].bg, 16) << "on black";
    EXPECT_FALSE(fg_row[colour].bold);
    EXPECT_EQ(bg_row[colour].bg, foregrounds[colour % 8]) << "background " << colour;
    EXPECT_EQ(bg_row[colour].blink, colour >= 8) << "the top bit blinks";
    EXPECT_EQ(bg_row[colour].fg, 231);
  }
}

TEST_F(TerminalScreenTest, TerminalWithSettablePaletteGetsTheVgaColoursExactly) {
  TempFolder folder;
  TmuxSession::Options options;
  options.term = "xterm-256color";  // it may set its palette
  options.output_file = (folder / "output").string();
  TmuxSession tmux({TERMINAL_PROBE}, options);
  ASSERT_TRUE(tmux.wait_for("reverse")) << tmux.transcript();
  const auto cells = row(tmux, 1);
  ASSERT_GE(cells.size(), 16u);
  for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(cells[colour].fg, 16 + colour);
  tmux.press({"q"});
  ASSERT_EQ(tmux.wait_for_exit(), 0) << tmux.transcript();
  std::string output = read_file(folder / "output");
  for (int tries = 0; tries < 100 && output.find("\x1b]104") == std::string::npos; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the recording may lag behind
    output = read_file(folder / "output");
  }
  EXPECT_NE(output.find("\x1b]4;16;rgb:00/00/00"), std::string::npos);
  EXPECT_NE(output.find("\x1b]4;22;rgb:AA/55/00"), std::string::npos) << "brown";
  EXPECT_NE(output.find("\x1b]4;24;rgb:55/55/55"), std::string::npos) << "dark grey";
  EXPECT_NE(output.find("\x1b]4;31;rgb:FF/FF/FF"), std::string::npos);
  EXPECT_NE(output.rfind("\x1b]104"), std::string::npos) << "the palette is put back at the end";
}

TEST_F(TerminalScreenTest, EightColourTerminalMakesBrightColoursBold) {
  auto tmux = start("screen");
  const std::vector<int> ansi = {0, 4, 2, 6, 1, 5, 3, 7};
  const auto cells = row(*tmux, 1);
  ASSERT_GE(cells.size(), 16u);
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(cells[colour].fg, ansi[colour % 8]) << colour;
    EXPECT_EQ(cells[colour].bold, colour >= 8) << colour;
  }
}

TEST_F(TerminalScreenTest, MonochromeAdapterUnderlinesAndReverses) {
  auto tmux = start("tmux-256color", true);
  const auto cells = row(*tmux, 3);
  ASSERT_GE(cells.size(), 17u);
  EXPECT_TRUE(cells[0].underline) << "attribute 01h";
  EXPECT_EQ(cells[0].fg, 248);
  EXPECT_EQ(cells[10].fg, 16) << "attribute 70h: black on light grey";
  EXPECT_EQ(cells[10].bg, 248);
  const auto colours = row(*tmux, 1);
  ASSERT_GE(colours.size(), 16u);
  EXPECT_EQ(colours[4].fg, 248) << "no red on a monochrome display";
  EXPECT_EQ(colours[12].fg, 231) << "intensity is kept";
}

TEST_F(TerminalScreenTest, HardwareCursorPositionAndVisibility) {
  auto tmux = start("tmux-256color");
  EXPECT_EQ(tmux->pane_value("#{cursor_x},#{cursor_y} #{cursor_flag}"), "10,5 1");
  tmux->press({"h"});
  ASSERT_TRUE(tmux->wait_for("0068"));
  EXPECT_EQ(tmux->pane_value("#{cursor_flag}"), "0");
  tmux->press({"s"});
  ASSERT_TRUE(tmux->wait_for("0073"));
  EXPECT_EQ(tmux->pane_value("#{cursor_flag}"), "1");
}

TEST_F(TerminalScreenTest, KeysTypedInTheTerminalBecomeBiosKeyWords) {
  auto tmux = start("tmux-256color");
  tmux->press({"Up", "Down", "Left", "Right", "F1", "F5", "F10", "Home", "End"});
  tmux->press({"Escape"});
  tmux->press({"Enter", "BSpace", "Tab", "C-c"});
  tmux->type("é░");
  const std::string expected =
      "4800 5000 4B00 4D00 3B00 3F00 4400 4700 4F00 011B 1C0D 0E08 0F09 2E03 0082 00B0";
  EXPECT_TRUE(tmux->wait_for(expected)) << tmux->screen();
  tmux->press({"q"});
  EXPECT_EQ(tmux->wait_for_exit(), 0) << tmux->transcript();
}

}  // namespace
}  // namespace rs::test
