#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/command_words.h"
#include "common/common_parts.h"
#include "common/options.h"
#include "support/pc_fixture.h"

namespace rs::test {
namespace {

class CommandWordsTest : public LayerTest<CommonParts> {
 protected:
  static int split(std::string_view line) {
    auto& typed = options_state().typed_line;
    typed.fill('\0');
    line.copy(typed.data(), typed.size() - 1);
    return split_typed_line();
  }

  static std::vector<std::string> words_from(int first) {
    std::vector<std::string> words;
    for (int i = first; i < COMMAND_WORD_SLOTS; ++i) {
      if (command_words().slots[i]) words.push_back(*command_words().slots[i]);
    }
    return words;
  }
};

struct SplitCase {
  std::string_view line;
  std::vector<std::string> words;
  bool ask_settings;
};

TEST_F(CommandWordsTest, TypedLineSplitsAtBlanksOnly) {
  const SplitCase cases[] = {
      {"", {}, false},
      {"      ", {}, false},
      {"a: -s", {"a:", "-s"}, false},
      {"  \\dos   -f  ", {"\\dos", "-f"}, false},
      {"a\tb c", {"a\tb", "c"}, false},
      {"-h", {"-h"}, true},
      {"x /H", {"x", "/H"}, true},
      {"-a-h -hh h", {"-a-h", "-hh", "h"}, false},
      {"a b c d e f g h i j k l m n o p q r s t u v w x y",
       {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r",
        "s"},
       false},
  };
  for (const SplitCase& c : cases) {
    scan_options().ask_settings = false;
    EXPECT_EQ(split(c.line), 1 + static_cast<int>(c.words.size())) << c.line;
    EXPECT_EQ(words_from(1), c.words) << c.line;
    EXPECT_EQ(scan_options().ask_settings, c.ask_settings) << c.line;
  }
}

// Double quotes hold a host path with its blanks together; anywhere else
// they are characters of a word, as DOS took them.
TEST_F(CommandWordsTest, AQuotedHostPathIsOneWord) {
  const SplitCase cases[] = {
      {"\"./my games\" -s", {"./my games", "-s"}, false},
      {"-s  \"~/old  disks/a b.img\"", {"-s", "~/old  disks/a b.img"}, false},
      {"\"../x y\" \"/tmp/a b\"", {"../x y", "/tmp/a b"}, false},
      {"\"/tmp/a b\"", {"/tmp/a b"}, false},
      {"\"C:\\MY DIR\"", {"\"C:\\MY", "DIR\""}, false},
      {"\"./my games\"-s", {"\"./my", "games\"-s"}, false},
      {"\"./my games", {"\"./my", "games"}, false},
      {"\"\" x", {"\"\"", "x"}, false},
      {"\"-h\" -h", {"\"-h\"", "-h"}, true},
  };
  for (const SplitCase& c : cases) {
    scan_options().ask_settings = false;
    EXPECT_EQ(split(c.line), 1 + static_cast<int>(c.words.size())) << c.line;
    EXPECT_EQ(words_from(1), c.words) << c.line;
    EXPECT_EQ(scan_options().ask_settings, c.ask_settings) << c.line;
  }
}

TEST_F(CommandWordsTest, NewLineReplacesTheWordsAfterTheProgramPath) {
  const char* const words[] = {"Z:\\RETROSCN.EXE", "a:", "b:", "c:"};
  EXPECT_EQ(copy_command_words(4, words), 4);
  EXPECT_EQ(split("x"), 2);
  EXPECT_EQ(words_from(0), (std::vector<std::string>{"Z:\\RETROSCN.EXE", "x"}));
}

TEST_F(CommandWordsTest, DosWordsAreCopiedUpToTwentySlots) {
  std::vector<std::string> given = {"Z:\\RETROSCN.EXE"};
  for (int i = 1; i < 25; ++i) given.push_back("w" + std::to_string(i));
  given[3] = "/H";
  std::vector<const char*> words;
  for (const auto& word : given) words.push_back(word.c_str());
  EXPECT_EQ(copy_command_words(static_cast<int>(words.size()), words.data()), COMMAND_WORD_SLOTS);
  EXPECT_EQ(command_words().word_count, COMMAND_WORD_SLOTS);
  EXPECT_EQ(words_from(0),
            std::vector<std::string>(given.begin(), given.begin() + COMMAND_WORD_SLOTS));
  EXPECT_TRUE(scan_options().ask_settings);
}

}  // namespace
}  // namespace rs::test
