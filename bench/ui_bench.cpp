#include <benchmark/benchmark.h>

#include <string>

#include "doubles/string_printer.h"
#include "platform/key_script.h"
#include "platform/pc.h"
#include "shell/program_state.h"
#include "ui/screen.h"

namespace {

// A PC with the scan window open: interior 51 x 20, as during a walk.
class ScanWindow {
 public:
  ScanWindow() : machine_(keys_, printer_) {
    rs::set_pc(&machine_);
    rs::screen_init();
    rs::window_open(1, 1, 78, 23, "", 0xB0, 3, 4, 7, 7, 1, 7, 3);
    rs::window_open(15, 3, 51, 20, "Scanning", ' ', 3, 15, 3, 0, 3, 14, 4);
  }
  ~ScanWindow() {
    rs::window_close_all();
    rs::set_pc(nullptr);
  }

 private:
  rs::ScriptKeys keys_;
  rs::StringPrinter printer_;
  rs::Pc machine_;
  rs::ProgramState state_;
};

void path_lines(benchmark::State& state, const std::string& path) {
  ScanWindow window;
  for (auto _ : state) {
    rs::window_printf("%s%s", path, "\n");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(path.size()) + "-character lines");
}

void BM_ScanWindowPathLine(benchmark::State& state) {
  path_lines(state, "C:\\GAMES\\ARCADE\\LEVELS\\PACKED\\INVADERS.EXE");
}
BENCHMARK(BM_ScanWindowPathLine);

void BM_ScanWindowWrappedPathLine(benchmark::State& state) {
  path_lines(state,
             "C:\\PROGRAMS\\UTILITY\\ARCHIVE\\OLDSTUFF\\BACKUP\\1991\\DECEMBER\\RESTORE.COM");
}
BENCHMARK(BM_ScanWindowWrappedPathLine);

void BM_ScanWindowResultLine(benchmark::State& state) {
  ScanWindow window;
  for (auto _ : state) {
    rs::window_printf_color(14, 255, "%s infected by %s%s", "C:\\DOS\\COMMAND.COM", "a virus",
                            "\n");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanWindowResultLine);

void BM_WholeScreenWindowOpenClose(benchmark::State& state) {
  ScanWindow window;
  for (auto _ : state) {
    rs::window_open(1, 1, 78, 23, "Summary", ' ', 0, 4, 7, 13, 0, 4, 7);
    rs::window_close();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WholeScreenWindowOpenClose);

}  // namespace
