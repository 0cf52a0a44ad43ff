// The progress line of a batch run: its text, cut to a width, and what it
// writes, on a clock the test moves.
#include "app/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>

namespace rs::test {
namespace {

using namespace std::chrono_literals;

const struct {
  const char* what;
  ProgressCounts counts;
  std::chrono::duration<double> elapsed;
  size_t width;
  std::string text;
} TEXTS[] = {
    {"nothing yet", {0, 0, 0, ""}, 0s, 0, "0 files, 0 B, 0 found"},
    {"one file, before a second has gone by", {1, 999, 1, "/d/a.img"}, 500ms, 0, "1 file, 999 B, 1 found: /d/a.img"},
    {"the rates after a second",
     {1234567, 5600000, 2, "/disks/a.img"},
     2s,
     0,
     "1,234,567 files, 5.6 MB, 2 found, 617,283 files/s, 2.8 MB/s: /disks/a.img"},
    {"a kilobyte", {2, 1000, 0, ""}, 0s, 0, "2 files, 1.0 kB, 0 found"},
    {"gigabytes", {3, 1500000000, 0, ""}, 0s, 0, "3 files, 1.5 GB, 0 found"},
    {"just under a megabyte", {3, 999960, 0, ""}, 0s, 0, "3 files, 1.0 MB, 0 found"},
    {"the item cut from its start to the width",
     {12, 3000, 0, "/home/ann/collection/disk042.img"},
     0s,
     40,
     "12 files, 3.0 kB, 0 found: ...isk042.img"},
    {"no room for any of the item", {12, 3000, 0, "/home/ann/collection/disk042.img"}, 0s, 27, "12 files, 3.0 kB, 0 found"},
    {"no room for the counts either", {12, 3000, 0, "/x"}, 0s, 20, "12 files, 3.0 kB, 0 "},
    {"wide letters whole where they fit", {1, 10, 0, "/d/ゲーム.img"}, 0s, 36, "1 file, 10 B, 0 found: /d/ゲーム.img"},
    {"wide letters take two columns each", {1, 10, 0, "/d/ゲーム.img"}, 0s, 35, "1 file, 10 B, 0 found: ...ーム.img"},
    {"a name that would move the cursor", {1, 10, 0, "/d/\x1b[2J.img"}, 0s, 0, "1 file, 10 B, 0 found: /d/\\x1B[2J.img"},
};

TEST(ProgressLineTest, TheCountsAsOneLineNoWiderThanAsked) {
  for (const auto& c : TEXTS) {
    EXPECT_EQ(progress_text(c.counts, c.elapsed, c.width), c.text) << c.what;
  }
}

// A pipe in place of standard error: what the line wrote since last asked.
class Written {
 public:
  Written() {
    EXPECT_EQ(pipe2(fds_.data(), O_NONBLOCK), 0);
  }
  ~Written() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  std::string take() {
    std::string bytes;
    std::array<char, 4096> buffer{};
    for (ssize_t n; (n = read(fds_[0], buffer.data(), buffer.size())) > 0;) bytes.append(buffer.data(), static_cast<size_t>(n));
    return bytes;
  }

 private:
  std::array<int, 2> fds_{};
};

struct TestClock {
  std::chrono::steady_clock::time_point now{};
  ProgressLine::Clock clock() {
    return [this] { return now; };
  }
};

const ProgressCounts SOME = {5, 2000, 0, "/d/a.img"};
const ProgressCounts MORE = {9, 4000, 1, "/d/b.img"};

// Over a pipe the width is the 79 columns of an 80-column terminal.
TEST(ProgressLineTest, ALiveLineIsDrawnInPlaceAtMostTenTimesASecond) {
  Written out;
  TestClock time;
  ProgressLine line(out.fd(), ProgressLine::Form::live, time.clock());
  EXPECT_TRUE(line.due()) << "the first time at once";
  line.show(SOME);
  EXPECT_EQ(out.take(), "\r5 files, 2.0 kB, 0 found: /d/a.img\x1b[K");
  time.now += 99ms;
  EXPECT_FALSE(line.due());
  time.now += 1ms;
  EXPECT_TRUE(line.due());
  line.show(MORE);
  EXPECT_EQ(out.take(), "\r9 files, 4.0 kB, 1 found: /d/b.img\x1b[K") << "over the line before";
  line.finish();
  EXPECT_EQ(out.take(), "\r\x1b[K") << "gone at the end";
  time.now += 1s;
  EXPECT_FALSE(line.due());
  line.show(SOME);
  EXPECT_EQ(out.take(), "");
}

TEST(ProgressLineTest, OtherLinesNeverRunIntoTheLiveLine) {
  Written out;
  TestClock time;
  ProgressLine line(out.fd(), ProgressLine::Form::live, time.clock());
  line.say("retroscan: before any progress\n");
  EXPECT_EQ(out.take(), "retroscan: before any progress\n");
  line.show(SOME);
  out.take();
  line.say("retroscan: Path not found\n");
  EXPECT_EQ(out.take(), "\r\x1b[Kretroscan: Path not found\n\r5 files, 2.0 kB, 0 found: /d/a.img\x1b[K")
      << "erased, the line, drawn again";
  line.hold();
  EXPECT_EQ(out.take(), "\r\x1b[K");
  time.now += 1s;
  line.show(MORE);
  EXPECT_EQ(out.take(), "") << "not drawn while other output holds the terminal";
  line.release();
  EXPECT_EQ(out.take(), "\r9 files, 4.0 kB, 1 found, 9 files/s, 4.0 kB/s: /d/b.img\x1b[K");
  line.finish();
  line.say("retroscan: after the run\n");
  EXPECT_EQ(out.take(), "\r\x1b[Kretroscan: after the run\n");
}

TEST(ProgressLineTest, IntoAPipeAPlainLineEveryFiveSeconds) {
  Written out;
  TestClock time;
  ProgressLine line(out.fd(), ProgressLine::Form::lines, time.clock());
  EXPECT_FALSE(line.due());
  time.now += 4999ms;
  EXPECT_FALSE(line.due());
  time.now += 1ms;
  ASSERT_TRUE(line.due());
  const ProgressCounts long_item = {10, 0, 0, "/a/very/long/path/of/a/collection/that/is/wider/than/any/terminal/is/x.img"};
  line.show(long_item);
  EXPECT_EQ(out.take(), "retroscan: 10 files, 0 B, 0 found, 2 files/s, 0 B/s: " + long_item.item + "\n") << "whole";
  EXPECT_FALSE(line.due());
  line.say("retroscan: a line of its own\n");
  line.hold();
  line.release();
  line.finish();
  EXPECT_EQ(out.take(), "retroscan: a line of its own\n") << "nothing to erase or draw again";
}

}  // namespace
}  // namespace rs::test
