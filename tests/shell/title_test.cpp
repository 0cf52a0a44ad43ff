#include "shell/title.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/shell_fixture.h"

namespace rs::test {
namespace {

class TitleTest : public ShellTest {
 protected:
  void SetUp() override {
    load_catalogue();
    screen_init();
  }

  // A title file of the given header and characters, scrambled as stored.
  void install_title(uint8_t width, uint8_t height, std::vector<uint8_t> characters) {
    std::vector<uint8_t> file = {width, height};
    for (size_t i = 0; i < characters.size(); ++i) {
      file.push_back(static_cast<uint8_t>(characters[i] ^ (i & 0xFF)));
    }
    drive_z->add_file("TARNOLD.ILG", file);
  }

  int show() {
    type(" ");
    return run_program(show_title_screen);
  }

  // Row 2 of the error window, without its centring blanks.
  std::string error_reason() const {
    std::string line = cells(screen_row(screens.at(0), 14), 10, 60);
    line.erase(0, line.find_first_not_of(' '));
    return line.erase(line.find_last_not_of(' ') + 1);
  }
};

// The key caption does not fit a window this narrow and is left out: drawn,
// it would wrap into the interior and scroll the picture away.
TEST_F(TitleTest, TwoCharactersAreUnscrambledIntoASmallWindowAtColumn39) {
  drive_z->add_file("TARNOLD.ILG", {2, 1, 0x41, 0x43});
  ASSERT_EQ(show(), 0);
  EXPECT_EQ(text_at(39, 3, 2), "AB");
  EXPECT_EQ(text_at(38, 2, 4), "╒══╕");
  EXPECT_EQ(text_at(38, 3, 4), "│AB│");
  EXPECT_EQ(text_at(38, 4, 4), "╘══╛");
  EXPECT_EQ(pc().video.attr_at(39, 3), 0x0E);
  EXPECT_EQ(ui_state().window_count, 1);  // left open for the first turn
  EXPECT_TRUE(keys.exhausted());
}

// The caption is drawn only where it ends inside the bottom frame line: a
// character on the right corner would wrap and scroll the picture up.
TEST_F(TitleTest, KeyCaptionIsShownOnlyWhereItEndsInsideTheFrame) {
  const struct {
    uint8_t width;
    const char* bottom;
  } cases[] = {
      {15, "╘═══════════════╛"},  // the caption takes 17 cells
      {16, "╡ Press any key ╞╛"},
      {17, "╘╡ Press any key ╞╛"},
  };
  for (const auto& c : cases) {
    screens.clear();
    window_close_all();
    install_title(c.width, 2, std::vector<uint8_t>(c.width * 2u, 'x'));
    ASSERT_EQ(show(), 0) << int{c.width};
    const int left = 40 - c.width / 2 - 1;
    for (int row = 3; row <= 4; ++row) {
      EXPECT_EQ(text_at(left, row, c.width + 2), "│" + std::string(c.width, 'x') + "│")
          << int{c.width} << " row " << row;
    }
    EXPECT_EQ(text_at(left, 5, c.width + 2), c.bottom) << int{c.width};
  }
}

TEST_F(TitleTest, ScrambleKeyRestartsEvery256Characters) {
  std::vector<uint8_t> picture(78 * 4, 'x');
  picture[256] = 'P';
  picture[257] = 'Q';
  install_title(78, 4, picture);
  ASSERT_EQ(show(), 0);
  // Index 256 is row 3, column 22 of the picture; the window's interior
  // starts at column 1, row 3.
  EXPECT_EQ(text_at(23, 6, 3), "PQx");
  EXPECT_EQ(drive_z->content("TARNOLD.ILG")->at(2 + 256), 'P');
  EXPECT_EQ(drive_z->content("TARNOLD.ILG")->at(2 + 257), 'Q' ^ 1);
}

TEST_F(TitleTest, SixtyByTenPictureFillsItsWindowRowByRow) {
  std::vector<uint8_t> picture;
  for (int row = 0; row < 10; ++row)
    picture.insert(picture.end(), 60, static_cast<uint8_t>('0' + row));
  install_title(60, 10, picture);
  ASSERT_EQ(show(), 0);
  EXPECT_EQ(ui_state().window_stack[0].left, 9);
  for (int row = 0; row < 10; ++row) {
    EXPECT_EQ(text_at(9, 3 + row, 62), "│" + std::string(60, static_cast<char>('0' + row)) + "│");
  }
  EXPECT_EQ(text_at(9, 13, 62), "╘═════════════════════╡ Press any key ╞══════════════════════╛");
}

TEST_F(TitleTest, TheBuildsTitlePictureShowsTheTextItWasMadeFrom) {
  std::ifstream in(std::string(RETROSCAN_SOURCE_DIR) + "/data/title.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  const std::vector<uint8_t> file = built_file("TARNOLD.ILG");
  ASSERT_EQ(file[1], lines.size());
  const int width = file[0];
  ASSERT_EQ(show(), 0);
  const int left = 40 - width / 2;
  for (size_t row = 0; row < lines.size(); ++row) {
    size_t characters = 0;
    for (const unsigned char c : lines[row]) characters += (c & 0xC0) != 0x80;
    const std::string expected = lines[row] + std::string(width - characters, ' ');
    EXPECT_EQ(cells(screen_row(screens.at(0), 3 + static_cast<int>(row)), left, width), expected)
        << row;
  }
}

TEST_F(TitleTest, MissingFileEndsTheRunAfterOneKey) {
  pc().dos.unmount('Z');
  pc().dos.mount('Z', std::make_unique<MemoryDrive>());
  EXPECT_EQ(show(), 1);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(shows(screen_row(screens[0], 13), "!! Cannot find file TARNOLD.ILG !!"));
  EXPECT_TRUE(shows(screen_row(screens[0], 14), "Aborting..."));
  EXPECT_EQ(ui_state().window_count, 0);
}

struct RefusalCase {
  std::vector<uint8_t> file;
  std::string_view reason;
};

std::vector<uint8_t> title_file(uint8_t width, uint8_t height, size_t characters,
                                uint8_t fill = 'x') {
  std::vector<uint8_t> file = {width, height};
  for (size_t i = 0; i < characters; ++i) file.push_back(static_cast<uint8_t>(fill ^ (i & 0xFF)));
  return file;
}

TEST_F(TitleTest, UnusableFilesAreRefusedWithTheirReason) {
  std::vector<uint8_t> zero = title_file(3, 1, 3);
  zero[3] = 1;  // index 1 unscrambles to zero
  std::vector<uint8_t> line_feed = title_file(3, 1, 3);
  line_feed[4] = '\n' ^ 2;
  const RefusalCase cases[] = {
      {{}, "File too short for its header - aborting..."},
      {{5}, "File too short for its header - aborting..."},
      {title_file(0, 1, 0), "Width or height outside 1 to 127 - aborting..."},
      {title_file(1, 0, 0), "Width or height outside 1 to 127 - aborting..."},
      {title_file(200, 1, 200), "Width or height outside 1 to 127 - aborting..."},
      {title_file(1, 128, 128), "Width or height outside 1 to 127 - aborting..."},
      {title_file(71, 18, 1278), "Picture larger than 1277 characters - aborting..."},
      {title_file(79, 1, 79), "Picture larger than the screen - aborting..."},
      {title_file(1, 22, 22), "Picture larger than the screen - aborting..."},
      {title_file(10, 2, 19), "File shorter than its header says - aborting..."},
      {zero, "Picture holds a zero or line feed - aborting..."},
      {line_feed, "Picture holds a zero or line feed - aborting..."},
  };
  for (const RefusalCase& c : cases) {
    screens.clear();
    drive_z->add_file("TARNOLD.ILG", c.file);
    EXPECT_EQ(show(), 1) << c.reason;
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_TRUE(shows(screen_row(screens[0], 13), "!! Cannot use file TARNOLD.ILG !!"));
    EXPECT_EQ(error_reason(), c.reason);
    EXPECT_EQ(ui_state().window_count, 0);
  }
}

// The window opens at row 3: 21 rows and the frame end on the screen's last row.
TEST_F(TitleTest, LargestPictureThatFitsIsShown) {
  install_title(78, 16, std::vector<uint8_t>(78 * 16, 0xDB));  // 1248 characters
  EXPECT_EQ(show(), 0);
  window_close_all();
  install_title(60, 21, std::vector<uint8_t>(60 * 21, 0xB0));  // 1260 characters
  EXPECT_EQ(show(), 0);
  EXPECT_EQ(text_at(9, 23, 62), "│" + repeat("░", 60) + "│");
  EXPECT_EQ(text_at(9, 24, 62), "╘═════════════════════╡ Press any key ╞══════════════════════╛");
}

}  // namespace
}  // namespace rs::test
