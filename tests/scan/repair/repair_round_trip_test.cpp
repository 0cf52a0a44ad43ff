#include <gtest/gtest.h>

#include <map>
#include <set>

#include "scan/file_image.h"
#include "scan/repair/repair_routines.h"
#include "scan/virus_table.h"
#include "support/fresh_pc.h"
#include "support/infected_host.h"
#include "support/repair_cases.h"
#include "support/virus_fixture.h"

namespace rs::test {
namespace {

uint16_t file_kind(const std::vector<uint8_t>& file) {
  return file.size() >= 2 && file[0] == 'M' && file[1] == 'Z' ? KIND_EXE : KIND_COM;
}

class RepairRoundTrip : public FreshPc, public ::testing::WithParamInterface<RepairCase> {};
using RepairRoundTripLengths = FreshPc;

// The infected file matches its row at the base the recipe meant; one repair
// gives back the clean host as the write-back would store it.
TEST_P(RepairRoundTrip, GivesBackTheCleanHost) {
  const RepairCase& c = GetParam();
  const Infection infection = infect(c);
  ASSERT_TRUE(load_and_match(infection, c.row));
  EXPECT_EQ(repair_until_clean(), 1);
  EXPECT_EQ(image_as_written(), infection.expected);
}

INSTANTIATE_TEST_SUITE_P(EveryRoutine, RepairRoundTrip, ::testing::ValuesIn(repair_cases()),
                         [](const ::testing::TestParamInfo<RepairCase>& param) {
                           return std::string(param.param.name);
                         });

// These rewrite the EXE length fields themselves: right already before the
// write-back applies its own rule.
TEST_F(RepairRoundTripLengths, RoutinesThatSetTheLengthFieldsSetThemRight) {
  for (const char* name :
       {"R1_row0_exe", "R4_row3", "R10_row10_exe", "R14_row15_exe", "R17_row19", "R26_row30_exe"}) {
    const RepairCase& c = repair_case(name);
    const Infection infection = infect(c);
    ASSERT_TRUE(load_and_match(infection, c.row)) << name;
    EXPECT_EQ(repair_until_clean(), 1) << name;
    EXPECT_EQ(image_contents(), infection.expected) << name;
  }
}

// Every routine that can succeed has a round trip for each kind of file its
// rows accept.
TEST(RepairRoundTripTable, CoversEveryRoutineAndKind) {
  std::map<RepairRoutine, std::set<uint16_t>> covered;
  for (const RepairCase& c : repair_cases()) {
    covered[virus_table[c.row].repair].insert(file_kind(infect(c).file));
  }
  for (int row = 0; row < VIRUS_COUNT; ++row) {
    const VirusEntry& entry = virus_table[row];
    if (entry.repair == R13) continue;
    for (const uint16_t kind : {KIND_EXE, KIND_COM}) {
      if (row_accepts(row, kind)) {
        EXPECT_TRUE(covered[entry.repair].contains(kind)) << "row " << row << " kind " << kind;
      }
    }
  }
}

}  // namespace
}  // namespace rs::test
