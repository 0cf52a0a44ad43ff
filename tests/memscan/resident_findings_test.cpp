// What the memory scan tells the findings' listener: every resident virus it
// finds, where, by which search, and the bytes it wrote into it or why it
// wrote none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memscan/memory_scan.h"
#include "scan_layout.h"
#include "support/recorded_findings.h"

namespace rs::test {
namespace {

using namespace layout;

class ResidentFindingsTest : public ScanLayout {
 protected:
  // Entry, segment and search of each find, with its writes as linear
  // address and bytes, or why it was left alone.
  std::vector<std::string> heard_finds() {
    memory_scan();
    std::vector<std::string> lines;
    for (const auto& find : heard.residents) {
      std::string line = std::to_string(find.entry) + " at " + std::to_string(find.segment) + " in " +
                         std::string(find.search) + ":";
      for (const auto& write : find.writes) {
        line += " " + std::to_string(write.address) + "=";
        for (const uint8_t b : write.bytes) line += std::to_string(b) + ",";
      }
      if (!find.left_alone.empty()) line += " left alone: " + std::string(find.left_alone);
      lines.push_back(line);
    }
    return lines;
  }

  RecordedFindings heard;
};

TEST_F(ResidentFindingsTest, EachSearchTellsItsFindsWithTheBytesWritten) {
  memory.plant(0, LOW_VIRUS).plant(3, TOP_VIRUS).plant(12, RESIDENT_BLOCK).plant(3, RESIDENT_BLOCK + 1);
  const uint32_t low = LOW_VIRUS * 16u;
  const uint32_t top = TOP_VIRUS * 16u;
  const uint32_t block = RESIDENT_BLOCK * 16u;
  const uint32_t after = block + 16;
  EXPECT_EQ(heard_finds(),
            (std::vector<std::string>{
                "0 at " + std::to_string(LOW_VIRUS) + " in low memory: " + std::to_string(low + 0x25b) + "=235,28, " +
                    std::to_string(low + 0x21e) + "=235,54,",
                "3 at " + std::to_string(TOP_VIRUS) + " in top of memory: " + std::to_string(top + 0x276) +
                    "=205,109,202,2,0,",
                "12 at " + std::to_string(RESIDENT_BLOCK) + " in memory block chain: " + std::to_string(block + 0xa7) +
                    "=235,3, " + std::to_string(block + 0xfe) + "=0,0,",
                "3 at " + std::to_string(RESIDENT_BLOCK + 1) + " in segment after a memory block: " +
                    std::to_string(after + 0x276) + "=205,109,202,2,0,",
            }));
}

TEST_F(ResidentFindingsTest, VirusesLeftAloneAreToldWithTheReason) {
  struct Case {
    const char* name;
    int entry;
    uint16_t segment;
    std::string heard;
  };
  const Case cases[] = {
      {"low memory without a row", 3, 0x0900,
       "3 at 2304 in low memory: left alone: no writes for it in low memory; the low-memory search ends"},
      {"top of memory without a row", 0, TOP_VIRUS,
       "0 at 39040 in top of memory: left alone: no writes for it at the top of memory; the memory scan ends"},
      {"chain without a row", 0, RESIDENT_BLOCK,
       "0 at 12288 in memory block chain: left alone: no writes for it in the memory block chain; the block is "
       "passed over"},
  };
  for (const auto& c : cases) {
    build();
    heard.residents.clear();
    memory.plant(c.entry, c.segment);
    EXPECT_EQ(heard_finds(), std::vector<std::string>{c.heard}) << c.name;
  }
}

}  // namespace
}  // namespace rs::test
