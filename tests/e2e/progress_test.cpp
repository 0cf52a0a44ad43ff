// The progress line of a batch run: on a terminal one line drawn in place,
// never wider than the terminal, out of the way of every other line and gone
// at the end; into a pipe nothing unless asked; never on standard output, in
// the records or in the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/screen_text.h"

namespace rs::test {
namespace {

constexpr int INFECTED_ROW = 24;
constexpr int COLUMNS = 36;
const std::string ERASE = "\x1b[K";

class ProgressTest : public EndToEndTest {
 protected:
  void SetUp() override {
    for (const char* folder : {"alpha", "beta"}) {
      c_drive.folder(folder);
      for (int i = 0; i < 20; ++i) c_drive.write(std::string(folder) + "/f" + std::to_string(i) + ".com", {0xC3});
    }
    c_drive.write("beta/sick.com", infected_com(INFECTED_ROW));
  }

  // The program's command line run by sh in a pane COLUMNS wide, every byte
  // it wrote to the terminal kept.
  std::string in_terminal(const std::string& command, int expected_status, std::string* screen = nullptr) {
    TmuxSession::Options options = pane();
    options.columns = COLUMNS;
    options.output_file = work.file("terminal.out");
    options.environment = {"RETROSCAN=" + retroscan_binary()};
    TmuxSession tmux({"sh", "-c", command}, options);
    EXPECT_TRUE(tmux.started());
    EXPECT_EQ(tmux.wait_for_exit(), expected_status) << tmux.transcript();
    if (screen) *screen = tmux.screen();
    return text_file(options.output_file);
  }

  // Each progress line as drawn: what stands between the erase to the end
  // of the line and the carriage return before it (the terminal writes one
  // before each line feed too).
  static std::vector<std::string> drawn_lines(const std::string& written) {
    std::vector<std::string> lines;
    for (size_t erase = written.find(ERASE); erase != std::string::npos; erase = written.find(ERASE, erase + 1)) {
      const size_t at = written.rfind('\r', erase);
      if (at == std::string::npos) continue;
      const std::string line = written.substr(at + 1, erase - at - 1);
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  // The progress line as drawn is no wider than the pane, less one column.
  static void expect_narrow(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
      EXPECT_LE(line.size(), static_cast<size_t>(COLUMNS - 1)) << line;
      EXPECT_TRUE(contains(line, " files, ") || contains(line, " file, ")) << line;
    }
  }
};

TEST_F(ProgressTest, InATerminalTheLineShowsAndIsGoneAtTheEnd) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  std::string screen;
  const std::string records = work.file("run.jsonl");
  const std::string report = work.file("report.txt");
  const std::string written = in_terminal("\"$RETROSCAN\" --batch --json " + records + " --report " + report +
                                              " 'C:\\' -w > " + work.file("out.txt"),
                                          3, &screen);
  const std::vector<std::string> lines = drawn_lines(written);
  ASSERT_FALSE(lines.empty()) << written;
  expect_narrow(lines);
  EXPECT_TRUE(contains(lines.front(), ": ...")) << "the folder walked, cut from its start: " << lines.front();
  const size_t last_erase = written.rfind(ERASE);
  EXPECT_EQ(written.substr(last_erase - 1, 1 + ERASE.size()), "\r" + ERASE) << "erased at the end: " << written;
  EXPECT_FALSE(contains(screen, " files, ")) << screen;

  const std::string out = text_file(work.file("out.txt"));
  EXPECT_TRUE(contains(out, "summary\tfiles=41\tinfected=1\t")) << out;
  EXPECT_TRUE(contains(text_file(report), "sick.com") || contains(text_file(report), "SICK.COM"));
  for (const std::string& output : {out, text_file(records), text_file(report)}) {
    EXPECT_FALSE(contains(output, " files, ")) << output;
    EXPECT_FALSE(contains(output, "\x1b")) << output;
  }
}

// An error window's line on standard error, and the batch lines on the same
// terminal, each on a line of their own.
TEST_F(ProgressTest, OtherLinesOnTheTerminalStayWhole) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  std::string screen;
  const std::string written = in_terminal("\"$RETROSCAN\" --batch 'C:\\' 'C:\\NOPE'", 2, &screen);
  const std::vector<std::string> lines = drawn_lines(written);
  ASSERT_FALSE(lines.empty()) << written;
  expect_narrow(lines);

  const size_t told = written.find("retroscan: ");
  ASSERT_NE(told, std::string::npos) << written;
  EXPECT_TRUE(contains(written.substr(told), "C:\\NOPE")) << written;
  EXPECT_EQ(written.substr(told - 4, 4), "\r" + ERASE) << "the progress line erased before the error's line";
  const size_t line_end = written.find('\n', told);
  EXPECT_EQ(written.substr(line_end + 1, 1), "\r") << "and drawn again after it";

  const std::string found = "found\t" + virus_name(INFECTED_ROW) + "\tfile\t";
  EXPECT_TRUE(contains(written, "\r" + ERASE + found)) << "the line makes way for standard output: " << written;
  EXPECT_TRUE(contains(screen, "summary")) << screen;
  EXPECT_TRUE(contains(screen, "\nretroscan: " + message(21).substr(0, 10))) << "on a row of its own: " << screen;
  EXPECT_FALSE(contains(screen, " files, ")) << screen;
}

TEST_F(ProgressTest, IntoAPipeNothingUnlessAsked) {
  const BatchRun quiet_pipe = batch({"C:\\"});
  EXPECT_EQ(quiet_pipe.status(), 3);
  EXPECT_EQ(quiet_pipe.err(), "");

  const BatchRun asked = batch({"--progress", "C:\\"});
  EXPECT_EQ(asked.status(), 3);
  // The run is over before five seconds have gone by, so only the last line
  // is there (with the rates, once a second has gone by).
  const std::string& last = asked.err();
  const size_t bytes = 40 + infected_com(INFECTED_ROW).size();
  EXPECT_TRUE(last.starts_with("retroscan: 41 files, " + std::to_string(bytes) + " B, 1 found")) << last;
  EXPECT_EQ(occurrences(last, "\n"), 1u) << last;
  EXPECT_TRUE(last.ends_with("\n")) << last;
  EXPECT_FALSE(contains(last, "\x1b")) << last;
  EXPECT_EQ(asked.process.out, quiet_pipe.process.out) << "standard output as without it";

  EXPECT_EQ(retroscan({"--batch", "--progress", "--quiet", "C:\\"}).err,
            "retroscan: --progress and --quiet cannot both be given\n");
}

}  // namespace
}  // namespace rs::test
