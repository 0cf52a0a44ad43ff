#include <gtest/gtest.h>

#include "platform/key_script.h"
#include "platform/program_end.h"
#include "support/fresh_pc.h"

namespace rs::test {
namespace {

TEST(KeyScript, ParsesNamedKeysAndBraces) {
  const auto parsed = parse_key_script("a{ENTER}{{{UP}{F10}{PAUSE}é");
  ASSERT_TRUE(parsed.error.empty()) << parsed.error;
  ASSERT_EQ(parsed.keys.size(), 7u);
  EXPECT_EQ(parsed.keys[0].key, 'a');
  EXPECT_EQ(parsed.keys[1].key, KEY_ENTER);
  EXPECT_EQ(parsed.keys[2].key, '{');
  EXPECT_EQ(parsed.keys[3].key, KEY_UP);
  EXPECT_EQ(parsed.keys[4].key, 0x4400);
  EXPECT_TRUE(parsed.keys[5].typed_ahead);
  EXPECT_EQ(parsed.keys[6].key, 0x82);
}

TEST(KeyScript, RefusesWhatItDoesNotKnow) {
  for (const char* bad : {"{NOPE}", "{ENTER", "\xff", "€"}) {
    EXPECT_FALSE(parse_key_script(bad).error.empty()) << bad;
  }
}

class KeyboardTest : public FreshPc {};

TEST_F(KeyboardTest, ExtendedKeysArriveAsZeroThenScanCode) {
  type("x{DOWN}");
  EXPECT_EQ(pc().keyboard.read_key(), 'x');
  EXPECT_EQ(pc().keyboard.read_key(), 0);
  EXPECT_EQ(pc().keyboard.read_key(), 0x50);
}

TEST_F(KeyboardTest, PollSeesOnlyKeysTypedAhead) {
  type("a{PAUSE}b");
  EXPECT_EQ(pc().keyboard.peek(), 0);
  EXPECT_EQ(pc().keyboard.read_key(), 'a');
  EXPECT_EQ(pc().keyboard.peek(), ' ');
  EXPECT_EQ(pc().keyboard.take(), ' ');
  EXPECT_EQ(pc().keyboard.read_key(), 'b');
}

TEST_F(KeyboardTest, CtrlCEndsTheProgramAndAnEmptyScriptEndsWithStatus2) {
  type("{CTRL-C}");
  EXPECT_EQ(run_program([] { pc().keyboard.read_key(); }), 0);
  EXPECT_EQ(run_program([] { pc().keyboard.read_key(); }), 2);
}

TEST(ScriptKeys, BatchGivesEscThenGivesUp) {
  ScriptKeys batch({}, ScriptKeys::WhenExhausted::escape_forever);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(batch.wait_key(), KEY_ESC);
  EXPECT_EQ(run_program([&] { batch.wait_key(); }), 2);
}

}  // namespace
}  // namespace rs::test
