#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace rs {

// How long a lone Esc waits for the rest of an escape sequence before it
// counts as the Esc key. Short, so that Esc answers at once; ESCDELAY in the
// environment (milliseconds, as curses programs read it) overrides it.
inline constexpr int DEFAULT_ESCAPE_DELAY_MS = 25;
int escape_delay_from_environment();

// Turns the bytes a terminal sends into BIOS key words. It is fed bytes with
// the time they arrived and never reads a clock itself, so the Esc delay can
// be tested exactly.
//
// - Escape sequences of xterm, screen/tmux, rxvt and the Linux console give
//   arrows, F1-F10 and the editing keys as extended keys (character 0, the
//   scan code above it). Shift, Ctrl and Alt on them are not told apart, as
//   the BIOS read that the program uses does not either. Other complete
//   sequences are dropped.
// - Esc followed by anything that starts no sequence is Esc, then that key.
// - A sequence still incomplete when the delay since its last byte is over
//   was typed, not sent: Esc, then its other bytes as keys.
// - UTF-8 characters become their code-page-437 character; characters that
//   code page 437 does not have, and malformed bytes, are dropped.
class KeyDecoder {
 public:
  explicit KeyDecoder(int escape_delay_ms = DEFAULT_ESCAPE_DELAY_MS)
      : escape_delay_ms_(escape_delay_ms) {}

  // Bytes that arrived at now_ms (any steady clock, milliseconds).
  void feed(std::string_view bytes, int64_t now_ms);
  // Time has passed: bytes that waited for more long enough are decided.
  void advance(int64_t now_ms);
  // When advance should be called, while bytes wait for their meaning.
  std::optional<int64_t> deadline() const;

  bool empty() const { return keys_.empty(); }
  uint16_t front() const { return keys_.front(); }
  void pop() { keys_.pop_front(); }

 private:
  void take_byte(char byte);
  void settle();
  void give_up_waiting();

  int escape_delay_ms_;
  std::string pending_;  // bytes whose meaning is not known yet
  int64_t last_byte_ms_ = 0;
  std::deque<uint16_t> keys_;
};

}  // namespace rs
