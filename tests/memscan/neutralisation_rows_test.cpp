#include <gtest/gtest.h>

#include <algorithm>

#include "memscan/memory_scan.h"
#include "memscan/neutralisation.h"
#include "scan_layout.h"
#include "support/case_name.h"

namespace rs::test {
namespace {

using namespace layout;

enum class Phase { low_memory, top_of_memory, chain };

struct RowCase {
  const char* name;
  Phase phase;
  int entry;
  std::vector<ExpectedWrite> writes;  // offsets from the virus's segment
  bool interrupts_on;                 // right after the row's writes
  std::vector<ExpectedWrite> planted = {};  // bytes the virus keeps besides its signatures
};

// Entry 16 keeps the far address 3000:0500 and the 5 bytes to put back there.
const std::vector<ExpectedWrite> ENTRY_16_KEEPS = {{0x1245, {0x00, 0x05, 0x00, 0x30}},
                                                   {0x125b, {0x9A, 0x11, 0x22, 0x33, 0x44}}};

const RowCase ROWS[] = {
    {"Low0", Phase::low_memory, 0, {{0x25b, {0xEB, 0x1C}}, {0x21e, {0xEB, 0x36}}}, false},
    {"Low1", Phase::low_memory, 1, {{0x11f, {0xEB, 0x0D}}, {0x546, {0xEB, 0x0E}}}, false},
    {"Low2", Phase::low_memory, 2, {{0x1bc, {0xEB, 0x0A}}}, false},
    {"Low9", Phase::low_memory, 9, {{0x898, {0xEB, 0xF9}}, {0xa57, {0xE9, 0xBE, 0x00}}}, false},
    {"Low10", Phase::low_memory, 10,
     {{0x6bd, {0xEB, 0x5E}}, {0x31c, {0xEB, 0x03}}, {0x722, {0xEB, 0x23}}, {0x375, {0x00, 0x00}}}, true},
    {"Low11", Phase::low_memory, 11,
     {{0x6c0, {0xEB, 0x5E}}, {0x31f, {0xEB, 0x03}}, {0x725, {0xEB, 0x23}}, {0x378, {0x00, 0x00}}}, true},
    {"Low14", Phase::low_memory, 14,
     {{0x42b, {0xEB, 0x17}}, {0x3f3, {0xEB, 0x31}}, {0x749, {0xEB, 0x05}}, {0x3b1, {0xEB, 0x3B}}}, false},
    {"Low15", Phase::low_memory, 15, {{0x0f7, {0xDB, 0x08}}, {0x0ed, {0x87, 0x0B}}}, false},
    {"Low17", Phase::low_memory, 17, {{0x25e, {0xEB, 0x1C}}, {0x221, {0xEB, 0x36}}}, false},
    {"Low20", Phase::low_memory, 20, {{0x000, {0xCD, 0x44}}, {0x002, {0xCF}}, {0x02d, {0x00}}}, false},
    {"Low21", Phase::low_memory, 21, {{0x2d2, {0xEB, 0x17}}, {0x216, {0xEB, 0x34}}}, false},
    {"Low23", Phase::low_memory, 23, {{0x100, {0xEB, 0x0C}}}, false},
    {"Low25", Phase::low_memory, 25, {{0x365, {0xEB, 0x1C}}}, false},
    {"Low29", Phase::low_memory, 29, {{0x242, {0xEB, 0x17}}, {0x082, {0x00, 0x00}}}, false},
    {"Low30", Phase::low_memory, 30, {{0x25c, {0xEB, 0x1B}}, {0x21e, {0xEB, 0x36}}}, false},
    {"Low31", Phase::low_memory, 31, {{0x8ee, {0xE9, 0x81, 0x00}}}, false},
    {"Low33", Phase::low_memory, 33, {{0x0c0, {0xEB, 0x05}}}, false},
    {"Top3", Phase::top_of_memory, 3, {{0x276, {0xCD, 0x6D, 0xCA, 0x02, 0x00}}}, true},
    {"Top4", Phase::top_of_memory, 4, {{0x0da, {0xEB, 0x47}}, {0x2e6, {0xE9, 0xDA, 0x00}}}, true},
    {"Top5", Phase::top_of_memory, 5, {{0x0da, {0xEB, 0x47}}, {0x30b, {0xEB, 0x2D, 0x00}}}, true},
    {"Top6", Phase::top_of_memory, 6, {{0x017, {0xEB, 0x1A}}}, true},
    {"Top7", Phase::top_of_memory, 7,
     {{0x51c, {0xEB, 0x3F}}, {0x19a, {0xEB, 0x6D}}, {0x22c, {0xEB, 0x43}}, {0x2a8, {0x00, 0x00}}}, true},
    {"Top8", Phase::top_of_memory, 8,
     {{0x355, {0x2E, 0xFF, 0x2E, 0x5B, 0x03}}, {0x33c, {0x2E, 0xFF, 0x2E, 0x42, 0x03}},
      {0x1d4, {0x2E, 0xFF, 0x2E, 0xDA, 0x01}}, {0x19a, {0x2E, 0xFF, 0x2E, 0xD0, 0x01}},
      {0x1ed, {0x2E, 0xFF, 0x2E, 0x38, 0x03}}, {0x37b, {0x00, 0x00}}},
     true},
    {"Top18", Phase::top_of_memory, 18, {{0x2ad, {0xEB, 0x36}}, {0x2bc, {0x00, 0x00}}}, true},
    {"Top19", Phase::top_of_memory, 19, {{0x4d9, {0xEB, 0x46}}, {0x532, {0xEB, 0x75}}, {0x057, {0x00, 0x00}}}, true},
    {"Top28", Phase::top_of_memory, 28, {{0x27c, {0xFF, 0x2E, 0x04, 0x02}}, {0x28f, {0x2E, 0xFF, 0x2E, 0x0C, 0x02}}},
     false},
    {"Chain8", Phase::chain, 8,
     {{0x355, {0x2E, 0xFF, 0x2E, 0x5B, 0x03}}, {0x33c, {0x2E, 0xFF, 0x2E, 0x42, 0x03}},
      {0x1d4, {0x2E, 0xFF, 0x2E, 0xDA, 0x01}}, {0x19a, {0x2E, 0xFF, 0x2E, 0xD0, 0x01}},
      {0x1ed, {0x2E, 0xFF, 0x2E, 0x38, 0x03}}, {0x37b, {0x00, 0x00}}},
     true},
    {"Chain12", Phase::chain, 12, {{0x0a7, {0xEB, 0x03}}, {0x0fe, {0x00, 0x00}}}, true},
    {"Chain13", Phase::chain, 13, {{0x0a7, {0xEB, 0x03}}, {0x0fe, {0x00, 0x00}}}, true},
    // Its writes count from one paragraph on; the 5 kept bytes go back to 3000:0500.
    {"Chain16", Phase::chain, 16,
     {{0x500, {0x9A, 0x11, 0x22, 0x33, 0x44}}, {0xc99, {0x2E, 0xFF, 0x2E, 0x39, 0x12}}, {0x2f4, {0x00, 0x00}}},
     false, ENTRY_16_KEEPS},
    {"Chain22", Phase::chain, 22, {{0x0f5, {0xEB, 0x03}}, {0x0ff, {0x00, 0x00}}}, false},
    {"Chain24", Phase::chain, 24, {{0x000, {0xEB, 0x43}}, {0x010, {0x00, 0x00}}}, false},
    {"Chain26", Phase::chain, 26,
     {{0x3c8, {0x2E, 0xFF, 0x2E, 0x2E, 0x00}}, {0x237, {0xE9, 0x90, 0x00}}, {0x3d3, {0x00, 0x00}}}, false},
    {"Chain27", Phase::chain, 27,
     {{0x367, {0xEB, 0x03}}, {0x34e, {0xEB, 0x03}}, {0x1e6, {0xEB, 0x03}}, {0x1ff, {0xE9, 0x47, 0x01}},
      {0x058, {0x00, 0x00}}},
     true},
    {"Chain32", Phase::chain, 32, {{0x2fe, {0xEB, 0xF0}}, {0x6f4, {0xEB, 0x0D}}, {0x2b9, {0xEB, 0x03}}}, true},
    {"Chain34", Phase::chain, 34,
     {{0x359, {0xEB, 0xEB}}, {0x331, {0xEB, 0x01}}, {0x79c, {0x2E, 0xFF, 0x2E, 0xB1, 0x07}}}, true},
};

uint16_t segment_for(Phase phase) {
  switch (phase) {
    case Phase::low_memory:
      return LOW_VIRUS;
    case Phase::top_of_memory:
      return TOP_VIRUS;
    case Phase::chain:
      return RESIDENT_BLOCK;
  }
  return 0;
}

const PatchRow* row_for(Phase phase, int entry) {
  switch (phase) {
    case Phase::low_memory:
      return low_memory_patch(entry);
    case Phase::top_of_memory:
      return top_of_memory_patch(entry);
    case Phase::chain:
      return chain_patch(entry);
  }
  return nullptr;
}

class NeutralisationRowTest : public ScanLayout, public ::testing::WithParamInterface<RowCase> {
 protected:
  // Memory filled with a byte no row writes, so that nearly every write shows;
  // the vector table then holds no zero segment word either.
  static constexpr uint8_t BACKGROUND = 0xF4;

  NeutralisationRowTest() {
    const RowCase& c = GetParam();
    build(BACKGROUND);
    memory.plant(c.entry, segment);
    for (const ExpectedWrite& kept : c.planted) {
      for (uint16_t i = 0; i < kept.bytes.size(); ++i) {
        machine->memory.set_byte(segment, static_cast<uint16_t>(kept.offset + i), kept.bytes[i]);
      }
    }
    before = memory_snapshot(machine->memory);
    expected = expected_changes(segment, c.writes);
  }

  const uint16_t segment = segment_for(GetParam().phase);
  std::vector<uint8_t> before;
  MemoryChanges expected;
};

TEST_P(NeutralisationRowTest, TheScanMakesTheRowsWritesAndEndsWithInterruptsOn) {
  memory_scan();
  EXPECT_EQ(memory_writes(before, machine->memory, expected), expected);
  EXPECT_TRUE(machine->memory.interrupts_enabled());
}

TEST_P(NeutralisationRowTest, TheRowLeavesInterruptsAsItSays) {
  const RowCase& c = GetParam();
  const PatchRow* row = row_for(c.phase, c.entry);
  ASSERT_NE(row, nullptr);
  machine->memory.enable_interrupts();
  neutralise(*row, segment);
  EXPECT_EQ(machine->memory.interrupts_enabled(), c.interrupts_on);
  EXPECT_EQ(memory_writes(before, machine->memory, expected), expected);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, NeutralisationRowTest, ::testing::ValuesIn(ROWS), CaseName());

}  // namespace
}  // namespace rs::test
