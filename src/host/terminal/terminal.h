#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/terminal/key_decoder.h"
#include "host/terminal/terminal_screen.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace rs {

// The user's terminal (/dev/tty) as the PC's display and keyboard. Standard
// input and output stay free, so the printer can be standard output.
//
// A terminal smaller than 80 x 25 shows what is needed and the program waits
// there until the terminal is large enough; Esc (status 2) or Ctrl-C (status
// 130) then ends the run. Keys typed meanwhile are dropped: the user could
// not see what they would act on. This holds at start and whenever the
// terminal shrinks.
//
// Ctrl-Z, or SIGTSTP from outside, stops the program as the terminal's own
// Ctrl-Z would, the terminal given back first; when it goes on (fg, SIGCONT)
// the screen is drawn again whole. The program stops where it next looks at
// the keyboard, never inside a draw.
class HostTerminal : public KeySource {
 public:
  // nullptr and one error line when there is no usable terminal. Without
  // `colour` the screen is drawn without colours (bold, underline, reverse).
  static std::unique_ptr<HostTerminal> open(std::string& error, bool colour = true);
  ~HostTerminal() override;
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  // Returns once the terminal holds the screen.
  void wait_until_it_fits();
  // Draws the screen now.
  void show(const Video& video);
  // Draws the screen when the last draw is long enough ago (about 30 a second).
  void show_if_due(const Video& video);

  // 0 without a key once a stop signal came (stop_signals.h).
  uint16_t wait_key() override;
  uint16_t peek_key() override;

 private:
  HostTerminal(std::FILE* tty, std::unique_ptr<TerminalScreen> screen);
  // Takes what the terminal has sent, waiting up to timeout_ms (-1: until
  // something arrives, a signal comes, or a waiting Esc is due).
  void read_input(int timeout_ms);
  // The terminal's size as it is now; the next draw sends the whole screen.
  void follow_size();
  // What the terminal's signals asked since the last look (a new size, a
  // stop, going on after a stop); true when the screen is to be drawn again.
  bool follow_terminal();
  // Gives the terminal back, stops, and takes it again once going on.
  void suspend();
  // Ctrl-Z keys at the front of the typed keys; true if there were any.
  bool take_suspend_keys();

  std::FILE* tty_;
  int fd_;
  std::unique_ptr<TerminalScreen> screen_;
  KeyDecoder decoder_;
  const Video* shown_ = nullptr;
  int64_t last_draw_ms_ = 0;
};

}  // namespace rs
