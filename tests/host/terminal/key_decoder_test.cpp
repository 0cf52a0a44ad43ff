#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "platform/keyboard.h"

namespace rs::test {
namespace {

constexpr uint16_t F(int n) { return static_cast<uint16_t>(KEY_F1 + ((n - 1) << 8)); }
constexpr uint16_t HOME = 0x4700;
constexpr uint16_t END = 0x4F00;
constexpr uint16_t INSERT = 0x5200;
constexpr uint16_t PAGE_DOWN = 0x5100;

std::vector<uint16_t> drain(KeyDecoder& decoder) {
  std::vector<uint16_t> keys;
  while (!decoder.empty()) {
    keys.push_back(decoder.front());
    decoder.pop();
  }
  return keys;
}

// Everything at once, then long enough for any waiting Esc to be decided.
std::vector<uint16_t> decode(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.feed(bytes, 0);
  decoder.advance(1000);
  return drain(decoder);
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<uint16_t> keys;
};

TEST(KeyDecoder, TerminalSequencesAndBytes) {
  const std::vector<Case> cases = {
      {"xterm arrows", "\x1b[A\x1b[B\x1b[D\x1b[C", {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT}},
      {"arrows in application mode", "\x1bOA\x1bOB\x1bOD\x1bOC", {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT}},
      {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {F(1), F(2), F(3), F(4)}},
      {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {F(5), F(6), F(7), F(8), F(9), F(10)}},
      {"screen and rxvt F1-F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {F(1), F(2), F(3), F(4)}},
      {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {F(1), F(5)}},
      {"modifiers are not told apart", "\x1b[1;5A\x1b[1;2P\x1b[15;3~", {KEY_UP, F(1), F(5)}},
      {"rxvt Shift, Ctrl", "\x1b[a\x1bOd\x1b[11^\x1b[2$\x1b[6@", {KEY_UP, KEY_LEFT, F(1), INSERT, PAGE_DOWN}},
      {"Home and End in three spellings", "\x1b[H\x1b[1~\x1b[7~\x1bOF\x1b[4~", {HOME, HOME, HOME, END, END}},
      {"keypad Enter", "\x1bOM", {KEY_ENTER}},
      {"F11 and F12 are no keys here", "\x1b[23~\x1b[24~", {}},
      {"other sequences are dropped", "\x1b[200~x\x1b[?1;2c\x1b[I", {'x'}},
      {"Enter as CR or LF", "\r\n", {KEY_ENTER, KEY_ENTER}},
      {"Backspace as DEL or BS", "\x7f\x08", {KEY_BACKSPACE, KEY_BACKSPACE}},
      {"Tab, Ctrl-C, Ctrl-Z", "\t\x03\x1a", {KEY_TAB, KEY_CTRL_C, KEY_CTRL_Z}},
      {"Ctrl-Space gives nothing", std::string(1, '\0'), {}},
      {"characters", "aZ ~", {'a', 'Z', ' ', '~'}},
      {"Esc then a key", "\x1bx", {KEY_ESC, 'x'}},
      {"Esc then an arrow", "\x1b\x1b[A", {KEY_ESC, KEY_UP}},
      {"keys around a sequence", "a\x1b[Bb", {'a', KEY_DOWN, 'b'}},
      {"a control byte cuts a sequence", "\x1b[1\rq", {KEY_ENTER, 'q'}},
      {"UTF-8 to code page 437", "é░√ß", {0x82, 0xB0, 0xFB, 0xE1}},
      {"characters code page 437 lacks", "€✓a", {'a'}},
      {"malformed UTF-8", "\xff\xc3" "A\xa9" "b", {'A', 'b'}},
      {"a lone Esc at the end", "q\x1b", {'q', KEY_ESC}},
      {"an unfinished sequence at the end", "\x1b[1", {KEY_ESC, '[', '1'}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.what;
}

TEST(KeyDecoder, LoneEscWaitsExactlyTheDelay) {
  KeyDecoder decoder(25);
  decoder.feed("\x1b", 1000);
  EXPECT_TRUE(decoder.empty());
  ASSERT_EQ(decoder.deadline(), 1025);
  decoder.advance(1024);
  EXPECT_TRUE(decoder.empty());
  decoder.advance(1025);
  EXPECT_EQ(drain(decoder), std::vector<uint16_t>{KEY_ESC});
  EXPECT_FALSE(decoder.deadline());
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  struct Split {
    const char* what;
    int64_t second_at;
    std::vector<uint16_t> keys;
  };
  const std::vector<Split> splits = {
      {"rest within the delay", 24, {KEY_UP}},
      {"rest after the delay: typed by hand", 25, {KEY_ESC, '[', 'A'}},
  };
  for (const auto& s : splits) {
    KeyDecoder decoder(25);
    decoder.feed("\x1b", 0);
    decoder.feed("[A", s.second_at);
    EXPECT_EQ(drain(decoder), s.keys) << s.what;
  }
}

TEST(KeyDecoder, DelayCountsFromTheLastByte) {
  KeyDecoder decoder(25);
  decoder.feed("\x1b[", 0);
  decoder.feed("1", 20);
  decoder.advance(40);
  EXPECT_TRUE(decoder.empty());
  decoder.feed("5~", 44);
  EXPECT_EQ(drain(decoder), std::vector<uint16_t>{F(5)});
}

TEST(KeyDecoder, Utf8SplitAcrossReads) {
  KeyDecoder decoder(25);
  decoder.feed("\xe2\x96", 0);
  EXPECT_TRUE(decoder.empty());
  decoder.feed("\x91", 5);
  EXPECT_EQ(drain(decoder), std::vector<uint16_t>{0xB0});

  decoder.feed("\xc3", 100);
  decoder.advance(125);
  EXPECT_TRUE(decoder.empty()) << "a character cut short is dropped";
  EXPECT_FALSE(decoder.deadline());
}

TEST(KeyDecoder, OverlongSequenceCountsAsTyped) {
  KeyDecoder decoder;
  decoder.feed("\x1b[" + std::string(40, '1'), 0);
  std::vector<uint16_t> typed = {KEY_ESC, '['};
  typed.insert(typed.end(), 40, '1');
  EXPECT_EQ(drain(decoder), typed) << "no waiting for the delay";
}

}  // namespace
}  // namespace rs::test
