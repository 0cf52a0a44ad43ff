// The memory check of a run over a memory dump: the resident viruses in it
// are disabled in place, and nothing else in memory changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "platform/key_script.h"
#include "platform/pc.h"
#include "support/memory_builder.h"

namespace rs::test {
namespace {

using MemoryTest = EndToEndTest;

TEST_F(MemoryTest, VirusesInADumpAreDisabledByExactlyTheirBytes) {
  // A DOS of 640 KiB: its list of lists, the shell, a resident program, the
  // free block this program is loaded into, and the last block in use; one
  // virus for each part of the search: low memory, the top of memory and the
  // chain of blocks.
  constexpr uint16_t FIRST = 0x0700;
  constexpr uint16_t LAST = 0x38A2;
  ScriptKeys no_keys;
  StringPrinter no_printer;
  Pc machine(no_keys, no_printer);
  MemoryBuilder memory(machine);
  memory.kilobytes(640).list_of_lists({0x0100, 0x0026}, FIRST);
  memory.chain(FIRST, {{8, 0x00FF}, {0x0801, 0x00A0}, {0x08A2, 0x0FFF}, {0, 0x2000}, {0x38A3, 0x675D}});
  memory.plant(0, 0x1234).plant(3, 0x9880).plant(22, LAST);
  std::vector<uint8_t> dump = memory_snapshot(machine.memory);
  dump.resize(700 * 1024);
  const std::string dump_file = work.file("dump.bin");
  const std::string after_file = work.file("after.bin");
  write_file(dump_file, dump);

  const BatchRun run = batch({"--memory", dump_file, "--memory-out", after_file, "C:\\"});
  ASSERT_EQ(run.status(), 3) << run.err();
  EXPECT_EQ(read_file(dump_file), dump) << "the dump itself is only read";
  const std::vector<uint8_t> after = read_file(after_file);
  ASSERT_EQ(after.size(), Memory::SIZE);
  dump.resize(Memory::SIZE);
  const MemoryChanges expected = expected_changes(0x1234, {{0x25b, {0xEB, 0x1C}}, {0x21e, {0xEB, 0x36}}}) +
                                 expected_changes(0x9880, {{0x276, {0xCD, 0x6D, 0xCA, 0x02, 0x00}}}) +
                                 expected_changes(LAST, {{0x0f5, {0xEB, 0x03}}, {0x0ff, {0x00, 0x00}}});
  EXPECT_EQ(memory_writes(dump, after, expected), expected);
}

TEST_F(MemoryTest, ADumpOfARealDosIsScannedFromTheBlockDosNames) {
  // The layout an emulated DOS leaves: the list of lists at 0080:0026 names
  // the first block 016F; the shell's block and its environment below it
  // chain into 016F, and the environment holds a resident virus's signatures.
  ScriptKeys no_keys;
  StringPrinter no_printer;
  Pc machine(no_keys, no_printer);
  MemoryBuilder memory(machine);
  memory.kilobytes(640).dos_list_of_lists({0x0080, 0x0026}, 0x016F);
  memory.block(0x0117, MARK_NEXT, 0x0118, 0x0012).block(0x012A, MARK_NEXT, 0x0118, 0x0044);
  memory.chain(0x016F, {{8, 0x0020}, {0x0191, 0x0100}, {0, 0x9D6E}});
  memory.plant(22, 0x012A);
  const std::vector<uint8_t> dump = memory_snapshot(machine.memory);
  const std::string dump_file = work.file("dump.bin");
  const std::string after_file = work.file("after.bin");
  write_file(dump_file, dump);

  const BatchRun run = batch({"--memory", dump_file, "--memory-out", after_file, "C:\\"});
  ASSERT_EQ(run.status(), 0) << run.err();
  EXPECT_EQ(read_file(after_file), dump) << "the shell's environment is left alone";
  EXPECT_EQ(occurrences(run.err(), "first memory control block"), 1u) << run.err();
  EXPECT_TRUE(contains(run.err(), "first memory control block 016Fh, named by DOS's list of lists")) << run.err();
}

}  // namespace
}  // namespace rs::test
