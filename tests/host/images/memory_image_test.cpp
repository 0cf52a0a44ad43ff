#include "host/images/memory_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/common_parts.h"
#include "memscan/memory_scan.h"
#include "platform/machine/memory_chain.h"
#include "support/case_name.h"
#include "support/disk_images.h"
#include "support/memory_builder.h"
#include "support/pc_fixture.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_dump(const fs::path& path) { return read_file(path.string()); }

void write_dump(const fs::path& path, std::span<const uint8_t> bytes) {
  write_file(path.string(), {bytes.begin(), bytes.end()});
}

class HostMemoryTest : public LayerTest<CommonParts> {
 protected:
  HostMemoryTest() : folder(temp.path()), memory(*machine) {}

  uint16_t first_block() const {
    const FarPointer lists = machine->dos.list_of_lists();
    return machine->memory.word(lists.segment, static_cast<uint16_t>(lists.offset - 2));
  }

  // Writes the first `bytes` of the machine's memory as a dump and forgets
  // everything DOS knew about it.
  fs::path dump(size_t bytes) {
    const fs::path file = folder / "memory.bin";
    write_dump(file, machine->memory.bytes().first(bytes));
    machine->dos.set_list_of_lists({});
    machine->dos.set_program_segment(0);
    return file;
  }

  bool load(const fs::path& file, std::optional<uint16_t> first_mcb = std::nullopt) {
    error.clear();
    return build_memory(*machine, file.string(), first_mcb, error);
  }

  TempFolder temp;
  fs::path folder;
  MemoryBuilder memory;
  std::string error;
};

TEST_F(HostMemoryTest, TheCleanLayoutIsAFreshDos) {
  ASSERT_TRUE(build_memory(*machine, std::nullopt, std::nullopt, error));
  const Memory& m = machine->memory;
  EXPECT_EQ(m.conventional_kilobytes(), 640);
  for (int vector : {0x08, 0x09, 0x13, 0x16, 0x21}) {
    EXPECT_NE(m.word(0, static_cast<uint16_t>(vector * 4 + 2)), 0) << vector;
  }
  const MemoryChain chain = read_memory_chain(m, first_block());
  ASSERT_TRUE(chain.ends_in_last);
  ASSERT_GE(chain.blocks.size(), 3u);
  EXPECT_GT(chain.blocks.front().segment, 0x0050);
  const MemoryBlock& last = chain.blocks.back();
  EXPECT_EQ(last.end(), 0xA000u);
  EXPECT_EQ(last.segment + 1, machine->dos.program_segment());
  EXPECT_EQ(last.owner, machine->dos.program_segment());
  EXPECT_GT(machine->dos.program_segment(), 0x0801) << "low memory holds something to search";
}

TEST_F(HostMemoryTest, TheScanChangesNothingInTheCleanLayout) {
  ASSERT_TRUE(build_memory(*machine, std::nullopt, std::nullopt, error));
  const std::vector<uint8_t> before = memory_snapshot(machine->memory);
  memory_scan();
  EXPECT_EQ(memory_changes(before, machine->memory), MemoryChanges{});
  EXPECT_TRUE(machine->memory.interrupts_enabled());
}

TEST_F(HostMemoryTest, TheMonitorIsAResidentProgramOfItsOwnInTheCleanLayout) {
  ASSERT_TRUE(build_memory(*machine, std::nullopt, std::nullopt, error));
  const uint16_t program_before = machine->dos.program_segment();
  install_resident_monitor(*machine);
  const std::optional<FarPointer> control = machine->disk.monitor();
  ASSERT_TRUE(control);

  const MemoryChain chain = read_memory_chain(machine->memory, first_block());
  ASSERT_TRUE(chain.ends_in_last);
  ASSERT_GE(chain.blocks.size(), 2u);
  const MemoryBlock& monitor = chain.blocks[chain.blocks.size() - 2];
  EXPECT_EQ(monitor.owner, monitor.segment + 1);
  EXPECT_EQ(control->segment, monitor.segment + 1);
  EXPECT_LT(control->offset, monitor.paragraphs * 16u);
  EXPECT_EQ(chain.blocks.back().segment + 1, machine->dos.program_segment());
  EXPECT_GT(machine->dos.program_segment(), program_before);
  EXPECT_EQ(chain.blocks.back().end(), 0xA000u);
  EXPECT_EQ(machine->memory.word(0, 0x13 * 4 + 2), control->segment) << "it hooks the disk interrupt";
  for (uint16_t i = 0; i < BiosDisk::MONITOR_BLOCK_BYTES; ++i) {
    EXPECT_NE(machine->memory.byte(control->segment, static_cast<uint16_t>(control->offset + i)), 0);
  }

  DiskRequest request;
  request.ax = BiosDisk::MONITOR_REQUEST;
  machine->disk.interrupt(request, {});
  EXPECT_EQ(request.ax, BiosDisk::MONITOR_ANSWER);
  EXPECT_EQ(request.ds, control->segment);
  EXPECT_EQ(request.si, control->offset);

  const std::vector<uint8_t> before = memory_snapshot(machine->memory);
  memory_scan();
  EXPECT_EQ(memory_changes(before, machine->memory), MemoryChanges{});
}

// A DOS memory of the kind a dump holds: DOS's list of lists in its low area,
// the shell, a resident program, a free block and the last block in use.
class DumpTest : public HostMemoryTest {
 protected:
  static constexpr uint16_t FIRST = 0x0700;
  static constexpr uint16_t RESIDENT = 0x08A1;
  static constexpr uint16_t FREE = 0x18A1;
  static constexpr uint16_t LAST = 0x38A2;

  DumpTest() {
    memory.kilobytes(640).list_of_lists({0x0100, 0x0026}, FIRST);
    memory.chain(FIRST, {{8, 0x00FF}, {0x0801, 0x00A0}, {0x08A2, 0x0FFF}, {0, 0x2000}, {0x38A3, 0x675D}});
    memory.vector(0x21, {0x0100, 0x1460});
  }
};

TEST_F(DumpTest, RoundTripChangesExactlyTheBytesTheScanWrites) {
  memory.plant(0, 0x1234).plant(3, 0x9880).plant(22, LAST);
  const fs::path file = dump(700 * 1024);
  std::vector<uint8_t> original = read_dump(file);
  original.resize(Memory::SIZE);

  ASSERT_TRUE(load(file)) << error;
  EXPECT_EQ(first_block(), FIRST);
  EXPECT_EQ(machine->dos.program_segment(), FREE + 1);
  EXPECT_EQ(memory_snapshot(machine->memory), original) << "loading changes nothing";

  memory_scan();
  const fs::path out = folder / "after.bin";
  ASSERT_TRUE(write_memory(*machine, out.string(), error)) << error;
  const std::vector<uint8_t> after = read_dump(out);
  ASSERT_EQ(after.size(), Memory::SIZE);

  const MemoryChanges expected =
      expected_changes(0x1234, {{0x25b, {0xEB, 0x1C}}, {0x21e, {0xEB, 0x36}}}) +
      expected_changes(0x9880, {{0x276, {0xCD, 0x6D, 0xCA, 0x02, 0x00}}}) +
      expected_changes(LAST, {{0x0f5, {0xEB, 0x03}}, {0x0ff, {0x00, 0x00}}});
  EXPECT_EQ(memory_writes(original, after, expected), expected);
}

TEST_F(DumpTest, AShortDumpLeavesTheRestZero) {
  const fs::path file = dump(640 * 1024);
  memory.fill(0xAA);
  ASSERT_TRUE(load(file)) << error;
  EXPECT_EQ(machine->memory.byte(640 * 1024 - 1), 0);
  EXPECT_EQ(machine->memory.byte(640 * 1024), 0);
  EXPECT_EQ(machine->memory.byte(Memory::SIZE - 1), 0);
}

TEST_F(DumpTest, TheChainIsFollowedFromLowMemoryPastStrayMarks) {
  memory.block(0x0200, MARK_NEXT, 8, 0x0010);                            // leads to no block
  memory.block(0x0300, MARK_NEXT, 8, 0x0010).block(0x0311, MARK_NEXT, 8, 0xA000);  // leads past 640 KiB
  memory.block(0x0400, MARK_LAST, 8, 0x0010);                            // a last block alone
  ASSERT_TRUE(load(dump(Memory::SIZE))) << error;
  EXPECT_EQ(first_block(), FIRST);
}

TEST_F(DumpTest, TheFirstBlockCanBeGiven) {
  memory.bytes(0x0100, 0x0030, {0xA1, 0x08});  // DOS holds the word 08A1h
  ASSERT_TRUE(load(dump(Memory::SIZE), RESIDENT)) << error;
  EXPECT_EQ(first_block(), RESIDENT);
  EXPECT_EQ(machine->dos.program_segment(), FREE + 1);
}

TEST_F(DumpTest, WithNoFreeBlockTheProgramLiesPastTheChain) {
  memory.block(FREE, MARK_NEXT, 0x18A2, 0x2000);
  ASSERT_TRUE(load(dump(Memory::SIZE))) << error;
  EXPECT_EQ(machine->dos.program_segment(), 0xA000);
}

TEST_F(DumpTest, TheMonitorChangesOnlyItsEightBytes) {
  ASSERT_TRUE(load(dump(Memory::SIZE))) << error;
  const std::vector<uint8_t> before = memory_snapshot(machine->memory);
  install_resident_monitor(*machine);
  const std::optional<FarPointer> control = machine->disk.monitor();
  ASSERT_TRUE(control);
  const MemoryChanges changes = memory_changes(before, machine->memory);
  ASSERT_EQ(changes.size(), BiosDisk::MONITOR_BLOCK_BYTES);
  EXPECT_EQ(changes.begin()->first, Memory::linear(control->segment, control->offset));
  EXPECT_EQ(machine->dos.program_segment(), FREE + 1);
}

// A DOS as an emulator lays it out: the list of lists with its NUL device at
// 0080:0026 naming the first block 016F, and below it the shell's block and
// its environment, which chain into 016F but are not in DOS's chain. A
// resident virus sits in DOS's chain, and the signatures of another in the
// shell's environment.
class DosDumpTest : public HostMemoryTest {
 protected:
  static constexpr uint16_t SHELL = 0x0117;
  static constexpr uint16_t ENVIRONMENT = 0x012A;
  static constexpr uint16_t FIRST = 0x016F;
  static constexpr uint16_t RESIDENT = 0x0190;
  static constexpr uint16_t FREE = 0x0291;

  DosDumpTest() {
    memory.kilobytes(640).dos_list_of_lists({0x0080, 0x0026}, FIRST);
    memory.block(SHELL, MARK_NEXT, 0x0118, 0x0012).block(ENVIRONMENT, MARK_NEXT, 0x0118, 0x0044);
    memory.chain(FIRST, {{8, 0x0020}, {0x0191, 0x0100}, {0, 0x9D6E}});
    memory.plant(12, RESIDENT).plant(22, ENVIRONMENT);
    memory.bytes(0x0118, 0x0100, {0x17, 0x01});  // the word 0117h in the shell's code
  }

  MemoryChanges scan_dump() {
    const fs::path file = dump(Memory::SIZE);
    const std::vector<uint8_t> original = read_dump(file);
    EXPECT_TRUE(load(file)) << error;
    memory_scan();
    return memory_changes(original, machine->memory);
  }

  const MemoryChanges resident_neutralised = expected_changes(RESIDENT, {{0x0a7, {0xEB, 0x03}}, {0x0fe, {0x00, 0x00}}});
  const MemoryChanges decoy_neutralised = expected_changes(ENVIRONMENT, {{0x0f5, {0xEB, 0x03}}, {0x0ff, {0x00, 0x00}}});
};

TEST_F(DosDumpTest, TheChainStartsAtTheBlockDosNames) {
  EXPECT_EQ(scan_dump(), resident_neutralised);
  EXPECT_EQ(first_block(), FIRST);
  EXPECT_EQ(Memory::linear(machine->dos.list_of_lists().segment, machine->dos.list_of_lists().offset), 0x0826u);
  EXPECT_EQ(machine->dos.program_segment(), FREE + 1);
}

TEST_F(DosDumpTest, WithoutTheNulDeviceTheChainIsFollowedFromLowMemory) {
  memory.bytes(0x0080, 0x0026 + 0x2C, {0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(scan_dump(), resident_neutralised + decoy_neutralised);
  EXPECT_EQ(first_block(), SHELL);
}

TEST_F(DosDumpTest, AFirstBlockGivenStillWins) {
  const fs::path file = dump(Memory::SIZE);
  ASSERT_TRUE(load(file, SHELL)) << error;
  EXPECT_EQ(first_block(), SHELL);
}

TEST_F(DosDumpTest, OneLineSaysWhereTheChainStartsAndWhy) {
  const fs::path file = dump(Memory::SIZE);
  struct Case {
    std::optional<uint16_t> given;
    const char* says;
  };
  for (const Case& c :
       {Case{std::nullopt, "first memory control block 016Fh, named by DOS's list of lists at 0082:0006"},
        Case{SHELL, "first memory control block 0117h, given with --first-mcb"}}) {
    std::string line;
    ASSERT_TRUE(build_memory(*machine, file.string(), c.given, error, &line)) << error;
    EXPECT_EQ(line, "memory dump " + file.string() + ": " + c.says);
  }
  memory.bytes(0x0080, 0x0026 + 0x2C, {0});
  const fs::path without_list = dump(Memory::SIZE);
  std::string line;
  ASSERT_TRUE(build_memory(*machine, without_list.string(), std::nullopt, error, &line)) << error;
  EXPECT_NE(line.find("0117h, found by following the chain from low memory"), std::string::npos) << line;
}

struct BadDump {
  const char* name;
  size_t bytes;  // of the machine's memory, written as the dump
  std::optional<uint16_t> first_mcb;
  const char* says;
};

class BadDumpTest : public HostMemoryTest, public ::testing::WithParamInterface<BadDump> {};

TEST_P(BadDumpTest, IsRefusedWithOneLine) {
  const BadDump& c = GetParam();
  memory.kilobytes(640);
  fs::path file = folder / "memory.bin";
  std::vector<uint8_t> bytes = memory_snapshot(machine->memory);
  bytes.resize(c.bytes);
  write_dump(file, bytes);
  EXPECT_FALSE(load(file, c.first_mcb));
  EXPECT_NE(error.find(c.says), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Dumps, BadDumpTest,
    ::testing::Values(BadDump{"LargerThanAMegabyte", Memory::SIZE + 1, std::nullopt, "larger than 1 MiB"},
                      BadDump{"NoChain", 4096, std::nullopt, "--first-mcb"},
                      BadDump{"FirstBlockWordNowhere", 4096, 0x1357, "1357h"}),
    CaseName());

// Every paragraph a block of size 0 that leads to the next, and no 'Z': each
// block is followed once, not once for every block below it.
TEST_F(HostMemoryTest, ADumpOfMarksOnlyIsSearchedOnce) {
  for (uint16_t segment = 0x0050; segment < 0xA000; ++segment) memory.block(segment, MARK_NEXT, 8, 0);
  EXPECT_FALSE(load(dump(Memory::SIZE)));
  EXPECT_NE(error.find("--first-mcb"), std::string::npos) << error;
}

TEST_F(HostMemoryTest, AMissingDumpOrAFolderIsRefused) {
  EXPECT_FALSE(load(folder / "none.bin"));
  EXPECT_NE(error.find("none.bin"), std::string::npos) << error;
  EXPECT_FALSE(load(folder));
  EXPECT_FALSE(error.empty());
}

TEST_F(HostMemoryTest, WritingIntoAMissingFolderFails) {
  EXPECT_FALSE(write_memory(*machine, (folder / "none" / "out.bin").string(), error));
  EXPECT_NE(error.find("out.bin"), std::string::npos) << error;
}

}  // namespace
}  // namespace rs::test
