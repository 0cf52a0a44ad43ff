/*
 * Checks the ilg_tool command from outside, by its exit status, its output and the files it
 * leaves. Each test writes input into a temporary folder, runs the built program through the shell
 * and reads back the result. The cases cover a round trip from text to picture, refused texts and
 * a picture cut short.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the tool the build made, in a folder of its own.
class IlgToolTest : public ::testing::Test {
 protected:
  fs::path file(std::string_view name) const { return folder_.path() / name; }

  void write(std::string_view name, std::string_view content) const {
    std::ofstream(file(name), std::ios::binary) << content;
  }

  std::string read(std::string_view name) const { return rs::test::read_file(file(name)); }

  // The next call overwrites out.txt and err.txt, so read them before running the tool again. A
  // tool ended by a signal has no exit status and gives -1, which matches neither 0 nor 1.
  int tool(const std::string& arguments) const {
    const std::string command = std::string(RETROSCAN_BINARY_DIR) + "/tools/ilg_tool " + arguments +
                                " >" + file("out.txt").string() + " 2>" + file("err.txt").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  rs::test::TempFolder folder_;
};

TEST_F(IlgToolTest, TextBecomesAScrambledPictureAndComesBack) {
  const std::string text = "╔═╗ AB\n║▒║\n╚═╝  ·\n";
  write("t.txt", text);
  ASSERT_EQ(tool("make " + file("t.txt").string() + " " + file("T.ILG").string()), 0)
      << read("err.txt");
  const std::string ilg = read("T.ILG");
  // 6 x 3; the first row begins C9h CDh BBh 20h, each XORed with its index.
  ASSERT_EQ(ilg.size(), 2u + 18u);
  EXPECT_EQ(ilg.substr(0, 6), std::string("\x06\x03\xC9\xCC\xB9\x23", 6));
  // Row 2 fills cells 6 to 8, so cell 10 is padding; the 2 skips the width and height bytes.
  EXPECT_EQ(static_cast<uint8_t>(ilg[2 + 10]), 0x20 ^ 10);  // row 2 padded with blanks
  ASSERT_EQ(tool("show " + file("T.ILG").string()), 0) << read("err.txt");
  EXPECT_EQ(read("out.txt"), text);
}

struct RefusedText {
  std::string text;
  std::string_view reason;
};

TEST_F(IlgToolTest, TextsThePictureCannotHoldAreRefused) {
  const RefusedText cases[] = {
      {"euro €\n", "has no place"},
      {"◙ would be a line feed\n", "has no place"},
      {"bad \xC3\n", "not UTF-8"},
      {std::string(79, 'x') + "\n", "at most 78 x 21"},
      {"x" + std::string(22, '\n'), "at most 78 x 21"},  // 22 rows
      {std::string(), "empty"},
      {[] {
         // 17 rows of 76 make 1292 cells: within 78 x 21, but over the limit on the total.
         std::string text;
         for (int i = 0; i < 17; ++i) text += std::string(76, 'x') + "\n";
         return text;
       }(),
       "more than 1277"},
  };
  for (const RefusedText& c : cases) {
    write("t.txt", c.text);
    // A picture left by an earlier case would make the check for no output fail here too.
    std::filesystem::remove(file("T.ILG"));
    EXPECT_EQ(tool("make " + file("t.txt").string() + " " + file("T.ILG").string()), 1) << c.reason;
    EXPECT_NE(read("err.txt").find(c.reason), std::string::npos) << read("err.txt");
    EXPECT_FALSE(fs::exists(file("T.ILG"))) << c.reason;
  }
}

TEST_F(IlgToolTest, ShortFileIsRefused) {
  // A 5 x 5 header calls for 25 cells, and two follow.
  write("T.ILG", std::string("\x05\x05xx", 4));
  EXPECT_EQ(tool("show " + file("T.ILG").string()), 1);
  EXPECT_NE(read("err.txt").find("shorter than its header"), std::string::npos);
}

}  // namespace
