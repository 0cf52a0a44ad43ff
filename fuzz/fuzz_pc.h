#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "doubles/memory_drive.h"
#include "doubles/string_printer.h"
#include "doubles/string_report_file.h"
#include "platform/key_script.h"
#include "platform/pc.h"
#include "shell/program_state.h"

namespace rs::fuzz {

// A fresh PC for one input: colour display, an empty in-memory drive C: as
// the current drive, keys from a script (the run ends once they are used up),
// the printer and the report file strings. Every part of the program starts from its state at
// program start, and is put back there when the PC goes.
class FuzzPc {
 public:
  explicit FuzzPc(std::string_view key_script = {});
  ~FuzzPc();
  FuzzPc(const FuzzPc&) = delete;
  FuzzPc& operator=(const FuzzPc&) = delete;

  // Puts every part of the program back to its state at program start, for a
  // second run over the same machine.
  void restart();

  // A read-only drive Z: as the program's home, holding one file.
  void install_home_file(std::string_view name, std::span<const uint8_t> content);

  ScriptKeys keys;
  StringPrinter printer;
  StringReportFile report_file;
  std::unique_ptr<Pc> machine;
  std::unique_ptr<ProgramState> state;
  MemoryDrive* drive_c = nullptr;
};

// A property of the program that an input broke: says which and aborts, so
// that libFuzzer keeps the input as a crash.
[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

inline void check(bool holds, const char* what) {
  if (!holds) broken(what);
}

}  // namespace rs::fuzz
