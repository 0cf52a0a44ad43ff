// The fields of the batch lines: a name of any bytes stays one field of one
// line, and printf's %b gives its bytes back.
#include "app/batch_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "support/process.h"

namespace rs::test {
namespace {

const struct {
  const char* what;
  std::string text;
  std::string field;
} CASES[] = {
    {"a plain name", "/home/ann/games/My Games/x.com", "/home/ann/games/My Games/x.com"},
    {"a tab and a line feed", "a\tb\nc", "a\\tb\\nc"},
    {"a carriage return", "a\rb", "a\\rb"},
    {"a backslash", "GAMES\\X.COM", "GAMES\\\\X.COM"},
    {"other C0 controls and DEL", std::string("a\x01\x1b[2Jb\x7f", 8), "a\\x01\\x1B[2Jb\\x7F"},
    {"a C1 control", "a\xc2\x9b" "2J", "a\\xC2\\x9B2J"},
    {"letters of other scripts", "Ünïcödé ñame 😀", "Ünïcödé ñame 😀"},
    {"a byte that starts nothing", "bad\xff.com", "bad\\xFF.com"},
    {"an overlong form", "\xc0\xaf", "\\xC0\\xAF"},
    {"a surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
    {"a sequence cut at the end", "cut\xe2\x82", "cut\\xE2\\x82"},
    {"a zero byte", std::string("a\0b", 3), "a\\x00b"},
};

TEST(BatchLinesTest, EachByteThatCouldBreakTheLineIsEscaped) {
  for (const auto& c : CASES) {
    EXPECT_EQ(line_field(c.text), c.field) << c.what;
  }
}

TEST(BatchLinesTest, PrintfPercentBGivesTheBytesBack) {
  for (const auto& c : CASES) {
    if (c.text.find('\0') != std::string::npos) continue;  // no argument of a program holds one
    const ProcessResult back = run_process({"bash", "--norc", "-c", "printf '%b' \"$1\"", "bash", line_field(c.text)});
    EXPECT_EQ(back.out, c.text) << c.what;
  }
}

}  // namespace
}  // namespace rs::test
