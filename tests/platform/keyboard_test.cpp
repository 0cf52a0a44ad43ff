#include <gtest/gtest.h>

#include <string>

#include "platform/dos_exit.h"
#include "platform/key_script.h"
#include "support/pc_fixture.h"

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

class KeyboardTest : public PcTest {};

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
  EXPECT_EQ(run_program([] { pc().keyboard.read_key(); }), CTRL_C_STATUS);
  EXPECT_EQ(run_program([] { pc().keyboard.read_key(); }), 2);
}

TEST(ScriptKeys, BatchGivesEscThenGivesUp) {
  ScriptKeys batch({}, ScriptKeys::WhenExhausted::escape_forever);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(batch.wait_key(), KEY_ESC);
  EXPECT_EQ(run_program([&] { batch.wait_key(); }), 2);
}

// Esc keys count towards the limit only while the program does nothing but
// wait: a poll of the keyboard (the walk going on) starts the count again.
TEST(ScriptKeys, BatchCountsEscKeysOnlyWhileTheProgramMakesNoProgress) {
  ScriptKeys batch({}, ScriptKeys::WhenExhausted::escape_forever);
  Keyboard keyboard(batch);
  EXPECT_EQ(run_program([&] {
              for (int i = 0; i < 3000; ++i) {
                ASSERT_EQ(keyboard.peek(), 0);
                ASSERT_EQ(batch.wait_key(), KEY_ESC);
              }
            }),
            0);
  keyboard.peek();
  EXPECT_EQ(run_program([&] {
              for (int i = 0; i < 1000; ++i) batch.wait_key();
            }),
            0);
  EXPECT_EQ(run_program([&] { batch.wait_key(); }), 2) << "the 1001st in a row";
}

// A question that Esc has answered three times since the script ran out
// would be asked for ever; other questions, and keys from the script, keep
// their own count.
TEST(ScriptKeys, BatchStopsAQuestionThatEscCannotAnswer) {
  ScriptKeys batch({}, ScriptKeys::WhenExhausted::escape_forever);
  Keyboard keyboard(batch);
  keyboard.set_question("the prompt");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(batch.wait_key(), KEY_ESC);
  {
    const KeyQuestion other(keyboard, "the other prompt");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(batch.wait_key(), KEY_ESC);
  }
  EXPECT_EQ(keyboard.question(), "the prompt");
  std::string message;
  EXPECT_EQ(run_program([&] { batch.wait_key(); }, message), 2);
  EXPECT_EQ(message, "the key script ran out, and Esc cannot answer the prompt: the run ends after 3 Esc keys");

  ScriptKeys typed({}, ScriptKeys::WhenExhausted::escape_forever);
  Keyboard typed_keyboard(typed);
  typed_keyboard.set_question("the prompt");
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(typed.wait_key(), KEY_ESC);
    ASSERT_TRUE(typed.add_script("x").empty());
    ASSERT_EQ(typed.wait_key(), 'x') << "a key of the script starts the count again";
  }
}

TEST(ScriptKeys, AScriptThatEndsNamesWhatWasAsked) {
  ScriptKeys keys;
  Keyboard keyboard(keys);
  keyboard.set_question("the disk-error prompt for drive A: (BIOS drive 00h)");
  std::string message;
  EXPECT_EQ(run_program([&] { keys.wait_key(); }, message), 2);
  EXPECT_EQ(message, "the key script ran out: the program was asking the disk-error prompt for drive A: (BIOS drive 00h)");
}

}  // namespace
}  // namespace rs::test
