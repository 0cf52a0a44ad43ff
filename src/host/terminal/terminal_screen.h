#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "host/terminal/terminal_colours.h"
#include "platform/video.h"

namespace rs {

// How the screen may be drawn.
struct TerminalLook {
  bool utf8 = true;    // the locale's character set is UTF-8; otherwise ASCII and line drawing
  bool colour = true;  // colours may be sent; otherwise bold, underline and reverse only
};

// The terminal as a curses screen showing the PC's text buffer. The 80 x 25
// screen stands in the middle of a larger terminal, the rest left blank.
// Curses stays inside this class: its macros would clash with the rest of
// the program.
class TerminalScreen {
 public:
  // Takes over the terminal that `out` and `in` are open on (they may be the
  // same stream). nullptr and one error line when it cannot.
  static std::unique_ptr<TerminalScreen> open(std::FILE* out, std::FILE* in, const TerminalLook& look,
                                              std::string& error);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  int rows() const;
  int columns() const;
  bool fits() const { return rows() >= VIDEO_ROWS && columns() >= VIDEO_COLUMNS; }
  ColourDepth depth() const;

  // The terminal has a new size; the next draw sends the whole screen.
  void resize(int rows, int columns);
  // Shows the text buffer and the hardware cursor, sending only the cells
  // that changed since the last draw.
  void draw(const Video& video);
  // Gives the terminal back as at the end, for the time the program stops.
  void leave();
  // Takes the terminal over again after leave(); the next draw sends the
  // whole screen.
  void come_back();
  // In place of the screen: what size the terminal is and what is needed.
  void show_too_small();
  // Terminal output that leaves the full-screen mode and resets colours and
  // cursor, for a signal handler, which cannot call curses.
  std::string restore_sequence() const;

 private:
  struct State;
  explicit TerminalScreen(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace rs
