// One terminal frame: the text buffer drawn into a curses screen whose output
// goes to /dev/null, so the figures are the program's own work (the diff
// against the last frame, glyphs and colours, curses' own optimisation and
// escape sequences), not a terminal's.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "host/terminal/terminal_screen.h"

namespace rs {
namespace {

struct NullTerminal {
  std::FILE* sink = nullptr;
  std::unique_ptr<TerminalScreen> screen;

  explicit NullTerminal(const char* term) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    setenv("TERM", term, 1);
    sink = std::fopen("/dev/null", "r+");
    std::string error;
    screen = TerminalScreen::open(sink, sink, TerminalLook{}, error);
    if (screen) screen->resize(VIDEO_ROWS, VIDEO_COLUMNS);
  }
  ~NullTerminal() {
    screen.reset();
    std::fclose(sink);
  }
};

// Every cell different from the frame before: frame characters, shades and
// text in changing colours.
void fill(Video& video, int variant) {
  auto cells = video.buffer();
  for (int cell = 0; cell < VIDEO_COLUMNS * VIDEO_ROWS; ++cell) {
    cells[cell * 2] = static_cast<uint8_t>(0xB0 + (cell + variant) % 0x30);
    cells[cell * 2 + 1] = static_cast<uint8_t>(0x10 * ((cell / 7 + variant) % 8) + (cell + variant) % 16);
  }
}

void run_frames(benchmark::State& state, const char* term, int changed_rows) {
  NullTerminal terminal(term);
  if (!terminal.screen) {
    state.SkipWithError("no curses screen for this terminal type");
    return;
  }
  Video video(3);
  fill(video, 0);
  terminal.screen->draw(video);
  int variant = 1;
  Video next(3);
  for (auto _ : state) {
    fill(next, variant++);
    auto to = video.buffer();
    const auto from = next.buffer();
    std::copy(from.begin(), from.begin() + changed_rows * VIDEO_COLUMNS * 2, to.begin());
    terminal.screen->draw(video);
  }
}

void BM_FullScreenFrame256(benchmark::State& state) { run_frames(state, "xterm-256color", VIDEO_ROWS); }
void BM_FullScreenFrame8(benchmark::State& state) { run_frames(state, "xterm", VIDEO_ROWS); }
void BM_OneRowFrame(benchmark::State& state) { run_frames(state, "xterm-256color", 1); }
void BM_UnchangedFrame(benchmark::State& state) { run_frames(state, "xterm-256color", 0); }

BENCHMARK(BM_FullScreenFrame256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullScreenFrame8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneRowFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rs
