#include <gtest/gtest.h>

#include <functional>

#include "scan/file_image.h"
#include "scan/virus_table.h"
#include "support/fresh_pc.h"
#include "support/infected_host.h"
#include "support/repair_cases.h"
#include "support/virus_fixture.h"

namespace rs::test {
namespace {

using RepairPassesTest = FreshPc;

// The host infected by each case in turn, the last one outermost.
Infection infect_in_turn(std::vector<uint8_t> host, std::initializer_list<const char*> names) {
  Infection infection{host, host, 0};
  for (const char* name : names) infection = infect(repair_case(name), infection.file);
  infection.expected = with_length_fields(std::move(host));
  return infection;
}

TEST_F(RepairPassesTest, TwiceInfectedFileTakesTwoPasses) {
  const Infection infection = infect_in_turn(com_host(1200), {"R55_row64", "R55_row64"});
  ASSERT_TRUE(load_and_match(infection, 64));
  EXPECT_EQ(repair_until_clean(), 2);
  EXPECT_EQ(image_as_written(), infection.expected);
}

// An EXE virus inside, and outside it a COM virus that hid the EXE mark: the
// file is a COM for the first pass and an EXE for the second.
TEST_F(RepairPassesTest, ComVirusOverAnExeVirusIsRepairedPassByPass) {
  const Infection infection = infect_in_turn(exe_host(1536), {"R9_row8", "R31_row35"});
  ASSERT_TRUE(load_and_match(infection, 35));
  EXPECT_EQ(repair_until_clean(), 2);
  EXPECT_EQ(file_context().kind, KIND_EXE);
  EXPECT_EQ(image_as_written(), infection.expected);
}

TEST_F(RepairPassesTest, FileStillInfectedAfterTheLastPassCountsAsNotRepaired) {
  for (const int infections : {REPAIR_PASS_LIMIT, REPAIR_PASS_LIMIT + 1}) {
    Infection infection{com_host(1200), {}, 0};
    for (int i = 0; i < infections; ++i)
      infection = infect(repair_case("R55_row64"), infection.file);
    ASSERT_TRUE(load_and_match(infection, 64));
    const int expected = infections <= REPAIR_PASS_LIMIT ? infections : 0;
    EXPECT_EQ(repair_until_clean(), expected) << infections;
  }
}

// A stale flag from before the repair says nothing about the repair.
TEST_F(RepairPassesTest, FaultBeforeTheRepairDoesNotFailIt) {
  const Infection infection = infect(repair_case("R55_row64"));
  ASSERT_TRUE(load_and_match(infection, 64));
  file_image().fault = true;
  EXPECT_EQ(repair_until_clean(), 1);
  EXPECT_EQ(image_as_written(), infection.expected);
}

// Files whose virus bodies point outside the image, or ask for more than one
// cut takes: never reported as repaired.
struct HostileCase {
  const char* name;
  const char* repair_case;
  size_t host_size;  // 0: the case's own
  std::function<void(std::vector<uint8_t>&, int32_t)> damage;
};

const HostileCase hostile_cases[] = {
    {"saved bytes before the start", "R12_row13", 0,
     [](auto& file, int32_t b) { put_word(file, b + 2, 0x0010); }},
    {"saved address past the end", "R30_row34", 0,
     [](auto& file, int32_t b) { put_word(file, b + 0x5c, 0xf000); }},
    {"front count past the end", "R39_row45", 0,
     [](auto& file, int32_t b) { put_word(file, b + 0x12, 0x7000); }},
    {"tail pointer past the end", "R26_row30_com", 0,
     [](auto& file, int32_t) { put_word(file, 0x11, 0x7000); }},
    {"virus start before the file", "R37_row41_com", 0,
     [](auto& file, int32_t b) { put_word(file, b + 3, 0xf000); }},
    {"block read past the end", "R27_row31", 0,
     [](auto& file, int32_t b) { put_word(file, b + 0x900, 0xffff); }},
    {"cut of 0x8000 bytes from the end", "R30_row34", 0x9000,
     [](auto& file, int32_t b) { put_word(file, b + 0x40, 0x8000); }},
    {"tail of 0x8000 bytes", "R42_row48", 0,
     [](auto& file, int32_t) { file.resize(file.size() + 0x8000, 0x90); }},
    {"inserted count of 0x8000", "R2_row1_relocations", 0,
     [](auto& file, int32_t b) { put_word(file, b + 0x21, 0x8000); }},
    {"relocation table past the end", "R2_row1_relocations", 0,
     [](auto& file, int32_t) { put_word(file, 6, 0x2000); }},
    {"relocation table past 64 KiB", "R2_row1_no_relocations", 70000,
     [](auto& file, int32_t) { put_word(file, 6, 0x4000); }},
    {"declared length past the loaded bytes", "R1_row0_exe", 0,
     [](auto& file, int32_t) { put_word(file, 4, static_cast<uint16_t>(word_at(file, 4) + 8)); }},
    {"entry point past the end", "R61_row72_exe", 0,
     [](auto& file, int32_t) { put_word(file, 0x14, 0xfff0); }},
};

TEST_F(RepairPassesTest, HostileFilesAreNotRepaired) {
  for (const HostileCase& c : hostile_cases) {
    SCOPED_TRACE(c.name);
    const RepairCase& repair = repair_case(c.repair_case);
    Infection infection =
        c.host_size == 0 ? infect(repair) : infect(repair, make_host(repair.host, c.host_size));
    c.damage(infection.file, infection.base);
    ASSERT_TRUE(load_and_match(infection, repair.row));
    EXPECT_EQ(repair_until_clean(), 0);
  }
}

// The first pass succeeds; the one inside it meets a damaged body.
TEST_F(RepairPassesTest, FailureInALaterPassFailsTheRepair) {
  Infection inner = infect(repair_case("R12_row13"));
  put_word(inner.file, inner.base + 2, 0x0010);
  const Infection outer = infect(repair_case("R55_row64"), inner.file);
  ASSERT_TRUE(load_and_match(outer, 64));
  EXPECT_EQ(repair_until_clean(), 0);
}

}  // namespace
}  // namespace rs::test
