#include <gtest/gtest.h>
#include <string>
#include "common/message_catalogue.h"
#include "shell/message_file.h"
#include "support/shell_fixture.h"

namespace rs::test {
namespace {

class MessagesTest : public ShellTest {
 protected:
  // A message file in the current directory of drive C: (an empty home).
  int load_file(std::string_view text) {
    drive_c->add_file("VMSGS.TXT", bytes_of(text));
    find_home_dir("SCAN");
    return run_program(load_messages);
  }

  static std::string filler(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "m" + std::to_string(i) + "\n";
    return text;
  }
};

struct HomeCase {
  std::string path;
  std::string home;
};

TEST_F(MessagesTest, HomeDirectoryIsThePathUpToItsLastBackslashOrColon) {
  const std::string long_dir = "C:\\" + std::string(95, 'D') + "\\";  // 99 characters
  const HomeCase cases[] = {
      {"C:\\TOOLS\\SCAN.EXE", "C:\\TOOLS\\"},
      {"A:SCAN.EXE", "A:"},
      {"SCAN.EXE", ""},
      {"A:\\X", ""},  // fewer than 5 characters
      {"Z:\\RETROSCN.EXE", "Z:\\"},
      {"C:\\A:B\\X.EXE", "C:\\A:B\\"},
      {long_dir + "S.EXE", long_dir},
      // A directory longer than the home buffer cannot be held; the files are
      // looked for in the current directory.
      {"C:\\" + std::string(96, 'D') + "\\S.EXE", ""},
      {"C:\\" + std::string(300, 'D') + "\\S.EXE", ""},
      {"C:\\" + std::string(300, 'N'), "C:\\"},
  };
  for (const HomeCase& c : cases) {
    find_home_dir(c.path);
    EXPECT_EQ(message_state().home_dir, c.home) << c.path;
  }
}

TEST_F(MessagesTest, JoinedNameMustFitTwoHundredBytes) {
  std::string dir;
  for (int i = 0; i < 10; ++i) dir += "DDDDDDDD\\";
  dir += "DDDDD\\";
  find_home_dir("C:\\" + dir + "S.EXE");
  ASSERT_EQ(message_state().home_dir.size(), 99u);
  drive_c->add_file(dir + "X", {});
  EXPECT_NE(open_in_home("X", "r"), nullptr);
  EXPECT_EQ(open_in_home(std::string(100, 'X'), "r"), nullptr);  // 199 characters
  EXPECT_EQ(open_in_home(std::string(101, 'X'), "r"), nullptr);  // refused before DOS sees it
}

TEST_F(MessagesTest, CommentsAreSkippedAndEmptyLinesAreMessages) {
  ASSERT_EQ(load_file("* a comment\nfirst\n\n  kept blanks  \n" + filler(184)), 0);
  EXPECT_EQ(msg(0), "first");
  EXPECT_EQ(msg(1), "");
  EXPECT_EQ(msg(2), "  kept blanks  ");
  EXPECT_EQ(msg(3), "m0");
}

TEST_F(MessagesTest, LineOfSeventyNineCharactersIsFollowedByAnEmptyMessage) {
  const std::string line79(79, 'x');
  ASSERT_EQ(load_file(std::string(78, 'y') + "\n" + line79 + "\nnext\n" + filler(184)), 0);
  EXPECT_EQ(msg(0), std::string(78, 'y'));
  EXPECT_EQ(msg(1), line79);
  EXPECT_EQ(msg(2), "");
  EXPECT_EQ(msg(3), "next");
}

TEST_F(MessagesTest, LongLinesSplitIntoPiecesAndAPieceStartingWithAsteriskIsAComment) {
  const std::string first(79, 'a');
  const std::string second(79, 'b');
  ASSERT_EQ(load_file(first + second + "cc\n" + first + "*skipped\nnext\r\n" + filler(184)), 0);
  EXPECT_EQ(msg(0), first);
  EXPECT_EQ(msg(1), second);
  EXPECT_EQ(msg(2), "cc");
  EXPECT_EQ(msg(3), first);
  EXPECT_EQ(msg(4), "next");  // the text-mode read drops the CR
}

TEST_F(MessagesTest, PiecesBeyondTwoHundredAreIgnoredAndNumbersOutsideGiveAnEmptyText) {
  ASSERT_EQ(load_file(filler(1000)), 0);
  EXPECT_EQ(message_state().message_count, MESSAGE_SLOTS);
  EXPECT_EQ(msg(199), "m199");
  EXPECT_EQ(msg(200), "");
  EXPECT_EQ(msg(-1), "");
}

TEST_F(MessagesTest, FileWithTooFewMessagesEndsTheRunInAFramedWindow) {
  type(" ");
  EXPECT_EQ(load_file(filler(183)), 1);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screen_row(screens[0], 11),
            std::string(9, ' ') + "╔═══════════════════════Error message════════════════════════╗" +
                std::string(9, ' '));
  EXPECT_TRUE(shows(screen_row(screens[0], 13),
                    "║       !! Messages file (vmsgs.txt) is incomplete !!        ║"));
  EXPECT_TRUE(shows(screen_row(screens[0], 14),
                    "║         It holds 183 of 184 messages - aborting...         ║"));
  EXPECT_EQ(ui_state().window_count, 0);
}

TEST_F(MessagesTest, MissingFileEndsTheRunAfterOneKeyLeavingTheScreenAsItWas) {
  find_home_dir("Z:\\RETROSCN.EXE");
  const std::string before = pc().video.screen_text();
  type(" ");
  EXPECT_EQ(run_program(load_messages), 1);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(shows(screen_row(screens[0], 13),
                    "║         !! Can't find messages file (vmsgs.txt) !!         ║"));
  EXPECT_TRUE(shows(screen_row(screens[0], 14),
                    "║                        Aborting...                         ║"));
  EXPECT_EQ(pc().video.screen_text(), before);
  EXPECT_TRUE(keys.exhausted());
}

TEST_F(MessagesTest, TheBuildsMessageFileLoads) {
  load_catalogue();
  EXPECT_GE(message_state().message_count, MESSAGES_NEEDED);
  EXPECT_EQ(msg(104), "1808-A (COM, EXE)");
  EXPECT_EQ(msg(176), "1554 (COM, EXE)");
  EXPECT_EQ(msg(177), "Boot virus 1");
  EXPECT_EQ(msg(183), "Boot virus 7");
}

TEST_F(MessagesTest, TheBuildsChoiceItemsHaveDistinctHotLetters) {
  load_catalogue();
  const std::vector<std::vector<int>> lists = {
      {69, 70}, {71, 73, 72}, {83, 84, 85, 86, 87, 88, 89, 90}};
  for (const auto& list : lists) {
    std::string letters;
    for (const int n : list) {
      ASSERT_FALSE(msg(n).empty()) << n;
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(msg(n)[0])));
      EXPECT_EQ(letters.find(letter), std::string::npos)
          << "message " << n << " repeats " << letter;
      letters += letter;
    }
  }
}

}  // namespace
}  // namespace rs::test
