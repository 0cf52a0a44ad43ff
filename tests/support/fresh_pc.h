#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "doubles/memory_disk.h"
#include "doubles/memory_drive.h"
#include "doubles/string_printer.h"
#include "doubles/string_report_file.h"
#include "platform/key_script.h"
#include "platform/pc.h"
#include "shell/program_state.h"

namespace rs::test {

// A fresh PC for every test: colour display, drive C: an empty in-memory
// drive on a blank first hard disk, keys from a script, the printer and the
// report file strings. Every part of the program starts from its state at
// program start.
class FreshPc : public ::testing::Test {
 protected:
  FreshPc();
  ~FreshPc() override;

  // Keys the program will read, in key script syntax.
  void type(std::string_view script);
  // Every part of the program back at its state at program start.
  void restart();

  ScriptKeys keys;
  StringPrinter printer;
  StringReportFile report_file;
  std::unique_ptr<Pc> machine;
  std::unique_ptr<ProgramState> state;
  MemoryDrive* drive_c = nullptr;
};

}  // namespace rs::test
