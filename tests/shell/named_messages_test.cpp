// The program's own texts from vmsgsx.txt of the home folder: whole lines
// "name text", and the built-in default for every text the file does not
// give in a form the program can use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message_catalogue.h"
#include "common/message_table.h"
#include "platform/pc.h"
#include "shell/message_file.h"
#include "support/shell_fixture.h"

namespace rs::test {
namespace {

class NamedMessagesTest : public ShellTest {
 protected:
  // Loads a vmsgsx.txt of this text from the home folder Z:\.
  void load(std::string_view text) {
    drive_z->add_file("VMSGSX.TXT", bytes_of(text));
    find_home_dir("Z:\\RETROSCN.EXE");
    load_named_messages();
  }

  static std::string note(int line, const std::string& problem) {
    return "Z:\\vmsgsx.txt line " + std::to_string(line) + ": " + problem + "; the line is left out";
  }
};

TEST_F(NamedMessagesTest, WithoutTheFileEveryTextIsItsDefault) {
  find_home_dir("Z:\\RETROSCN.EXE");
  load_named_messages();
  EXPECT_EQ(msg("results_held"), "Scan done - press any key");
  EXPECT_EQ(msg("repair_done"), "  repaired, infections removed: %u%s");
  EXPECT_TRUE(pc().notes.empty());
}

TEST_F(NamedMessagesTest, ALineGivesTheTextAfterTheOneBlankThatFollowsTheName) {
  const std::string long_text = "Fertig " + std::string(120, '.');
  load("* a comment\n\nresults_held " + long_text + "\r\nrepair_done    repariert: %3u%s\nentry_encrypted %s: %s");
  EXPECT_EQ(msg("results_held"), long_text) << "a line is read whole, past 79 characters";
  EXPECT_EQ(msg("repair_done"), "   repariert: %3u%s") << "blanks after the first one are the text's";
  EXPECT_EQ(msg("entry_encrypted"), "%s: %s") << "the last line needs no line end";
  EXPECT_EQ(msg("repair_impossible"), "  cannot be repaired%s") << "a name the file leaves out";
  EXPECT_TRUE(pc().notes.empty());
}

TEST_F(NamedMessagesTest, ALineTheProgramCannotUseIsLeftOutWithANote) {
  struct Case {
    const char* what;
    std::string line;
    std::string problem;
  };
  const Case cases[] = {
      {"an unknown name", "repair_finished %u%s", "no text of the program is named \"repair_finished\""},
      {"a numbered message's place", "drive_write_protected Schreibschutz",
       "no text of the program is named \"drive_write_protected\""},
      {"a name alone", "results_held", "results_held has no text"},
      {"a name and its blank", "results_held ", "results_held has no text"},
      {"a conversion too few", "repair_done   repaired%s", "repair_done takes the conversions \"%u%s\", not \"%s\""},
      {"a conversion of another kind", "repair_done   repaired: %s%s",
       "repair_done takes the conversions \"%u%s\", not \"%s%s\""},
      {"a long form where a short one is passed", "repair_done   repaired: %lu%s",
       "repair_done takes the conversions \"%u%s\", not \"%lu%s\""},
      {"a conversion the formatter does not know", "results_held 100%d%n",
       "results_held takes the conversions \"\", not \"%d%n\""},
  };
  for (const Case& c : cases) {
    pc().notes.clear();
    message_state().named = {};
    load(c.line + "\n");
    EXPECT_EQ(pc().notes, std::vector<std::string>{note(1, c.problem)}) << c.what;
    EXPECT_EQ(msg("results_held"), "Scan done - press any key") << c.what;
    EXPECT_EQ(msg("repair_done"), "  repaired, infections removed: %u%s") << c.what;
  }
}

TEST_F(NamedMessagesTest, ANameGivenTwiceKeepsItsFirstText) {
  load("* first\nresults_held Fertig\nresults_held Fini\n");
  EXPECT_EQ(msg("results_held"), "Fertig");
  EXPECT_EQ(pc().notes, std::vector<std::string>{note(3, "results_held is given twice; the first is kept")});
}

// A percent sign written as %% takes no argument, so a text without
// conversions may have one.
TEST_F(NamedMessagesTest, ADoublePercentSignIsNoConversion) {
  load("results_held 100%% - press any key\n");
  EXPECT_EQ(msg("results_held"), "100%% - press any key");
  EXPECT_TRUE(pc().notes.empty());
}

// The start-up window of a message file that is too short is the program's
// own text, and so can be given too.
TEST_F(NamedMessagesTest, TheIncompleteMessageFileWindowUsesTheGivenTexts) {
  load("messages_incomplete !! Meldungsdatei unvollstaendig !!\nmessages_count %d von %d - Abbruch\n");
  drive_z->add_file("VMSGS.TXT", bytes_of("m\n"));
  type(" ");
  EXPECT_EQ(run_program(load_messages), 1);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(shows(screens[0], "!! Meldungsdatei unvollstaendig !!"));
  EXPECT_TRUE(shows(screens[0], "1 von 184 - Abbruch"));
}

}  // namespace
}  // namespace rs::test
