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
// there until the terminal is large enough; Esc or Ctrl-C then ends the run
// (status 2). Keys typed meanwhile are dropped: the user could not see what
// they would act on. This holds at start and whenever the terminal shrinks.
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

  uint16_t wait_key() override;
  uint16_t peek_key() override;

 private:
  HostTerminal(std::FILE* tty, std::unique_ptr<TerminalScreen> screen);
  // Takes what the terminal has sent, waiting up to timeout_ms (-1: until
  // something arrives, a signal comes, or a waiting Esc is due).
  void read_input(int timeout_ms);
  // A resize since the last look: the screen follows it; true if there was one.
  bool follow_resize();

  std::FILE* tty_;
  int fd_;
  std::unique_ptr<TerminalScreen> screen_;
  KeyDecoder decoder_;
  const Video* shown_ = nullptr;
  int64_t last_draw_ms_ = 0;
};

}  // namespace rs
