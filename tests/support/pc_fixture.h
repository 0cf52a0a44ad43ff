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

namespace rs::test {

// A fresh PC for every test: colour display, drive C: an empty in-memory
// drive on a blank first hard disk, keys from a script, the printer and the
// report file strings.
class PcTest : public ::testing::Test {
 protected:
  PcTest();
  ~PcTest() override;

  // Keys the program will read, in key script syntax.
  void type(std::string_view script);

  ScriptKeys keys;
  StringPrinter printer;
  StringReportFile report_file;
  std::unique_ptr<Pc> machine;
  MemoryDrive* drive_c = nullptr;
};

// A fresh PC and the program's state up to one layer: Parts is that layer's
// parts (CommonParts, UiParts ... ProgramState, the whole). Every part of the
// program starts from its state at program start.
template <typename Parts>
class LayerTest : public PcTest {
 protected:
  LayerTest() : state(std::make_unique<Parts>()) {}
  // The state goes while the PC still stands: an open report file belongs to
  // its DOS.
  ~LayerTest() override { state.reset(); }

  // Every part of the program back at its state at program start.
  void restart() {
    state.reset();
    state = std::make_unique<Parts>();
  }

  std::unique_ptr<Parts> state;
};

}  // namespace rs::test
