#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "host/terminal/screen_log.h"
#include "support/temp_folder.h"

namespace rs::test {
namespace {

class ScreenLogTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(ScreenLogTest, EveryWaitAddsTheWholeScreenAndItsNumber) {
  const auto path = folder_ / "screens.txt";
  std::ofstream(path) << "an earlier run\n";
  std::string error;
  auto log = ScreenLog::open(path.string(), error);
  ASSERT_TRUE(log) << error;

  Video video(3);
  auto cells = video.buffer();
  cells[0] = 0xC9;                           // top-left: a double frame corner
  cells[(24 * 80 + 79) * 2] = 0xFB;          // bottom-right: the check mark
  cells[(12 * 80 + 1) * 2] = 0x00;           // NUL shows as a blank
  log->record(video);
  cells[(12 * 80 + 1) * 2] = 'x';
  log->record(video);

  std::vector<std::string> rows(25, std::string(80, ' '));
  rows[0] = "╔" + std::string(79, ' ');
  rows[24] = std::string(79, ' ') + "√";
  auto screen = [&rows] {
    std::string text;
    for (const auto& row : rows) text += row + "\n";
    return text;
  };
  const std::string first = screen();
  rows[12] = " x" + std::string(78, ' ');
  const std::string second = screen();

  EXPECT_EQ(read_file(path), first + "--- wait 1\n" + second + "--- wait 2\n");
  EXPECT_EQ(log->failure(), "");
}

TEST_F(ScreenLogTest, UnwritableFileIsAnError) {
  std::string error;
  EXPECT_FALSE(ScreenLog::open((folder_ / "no" / "such" / "folder.txt").string(), error));
  EXPECT_NE(error.find("--screen-log"), std::string::npos) << error;
}

}  // namespace
}  // namespace rs::test
