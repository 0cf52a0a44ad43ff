#include "scan/repair/repair_steps.h"

#include <gtest/gtest.h>

#include "scan/file_image.h"
#include "support/fresh_pc.h"
#include "support/infected_host.h"
#include "support/virus_fixture.h"

namespace rs::test {
namespace {

using namespace repair;

class RepairStepsTest : public FreshPc {
 protected:
  void load(std::vector<uint8_t> bytes) { load_matched(bytes, KIND_EXE, 0, 0); }
  void load_length_fields(uint16_t last, uint16_t pages, size_t size = 2048) {
    auto bytes = pattern_bytes(size);
    put_word(bytes, 2, last);
    put_word(bytes, 4, pages);
    load(bytes);
  }
};

TEST_F(RepairStepsTest, DeclaredSizeCountsAPartPageOnlyWhenTheLastWordIsSet) {
  struct Case {
    uint16_t last, pages;
    int32_t size;
  };
  for (const Case c : {Case{0, 3, 1536}, Case{1, 3, 1025}, Case{0x1ff, 1, 511}, Case{0, 0, 0}}) {
    load_length_fields(c.last, c.pages);
    EXPECT_EQ(exe_declared_size(), c.size) << c.last << "/" << c.pages;
  }
}

TEST_F(RepairStepsTest, LengthFieldsFollowTheSize) {
  struct Case {
    int32_t size;
    uint16_t last, pages;
  };
  for (const Case c : {Case{1536, 0, 3}, Case{1537, 1, 4}, Case{1000, 0x1e8, 2}}) {
    load(pattern_bytes(static_cast<size_t>(c.size)));
    set_length_fields();
    EXPECT_EQ(W(2), c.last) << c.size;
    EXPECT_EQ(W(4), c.pages) << c.size;
  }
}

TEST_F(RepairStepsTest, SizeFromHeaderNeverReachesPastTheLoadedBytes) {
  load_length_fields(0, 3, 2000);
  size_from_header();
  EXPECT_EQ(S(), 1536);
  EXPECT_FALSE(file_image().fault);

  load_length_fields(0, 4, 2000);  // 2048 declared, 2000 loaded
  size_from_header();
  EXPECT_EQ(S(), 2000);
  EXPECT_TRUE(file_image().fault);

  load_length_fields(1, 0, 2000);  // 1 − 512: below zero
  size_from_header();
  EXPECT_EQ(S(), 2000);
  EXPECT_TRUE(file_image().fault);
}

TEST_F(RepairStepsTest, CutsThatLeaveTheImageOrExceedTheCountAreRefused) {
  struct Case {
    const char* name;
    int32_t size;
    void (*step)();
  };
  const Case cases[] = {
      {"offset before the start", 100, [] { cut(-1, 10); }},
      {"bytes past the end", 100, [] { cut(95, 10); }},
      {"offset past the end", 100, [] { cut(101, 0); }},
      {"negative count", 100, [] { cut(10, -1); }},
      {"count of 0x8000", 0x9000, [] { cut(0, 0x8000); }},
      {"cut_end longer than the file", 100, [] { cut_end(101); }},
      {"truncate_at past the end", 100, [] { truncate_at(101); }},
      {"truncate_at before the start", 100, [] { truncate_at(-1); }},
      {"truncate_at a tail of 0x8000", 0x8010, [] { truncate_at(0x10); }},
      {"truncate_at a tail of 0x10000", 0x10010, [] { truncate_at(0x10); }},
  };
  for (const Case& c : cases) {
    const auto bytes = pattern_bytes(static_cast<size_t>(c.size));
    load(bytes);
    c.step();
    EXPECT_TRUE(file_image().fault) << c.name;
    EXPECT_EQ(image_contents(), bytes) << c.name;
  }
}

TEST_F(RepairStepsTest, CutsInsideTheImage) {
  const auto bytes = pattern_bytes(0x8010);
  load(bytes);
  truncate_at(0x11);  // a tail of 0x7fff bytes, the most one cut takes
  EXPECT_EQ(S(), 0x11);
  cut_end(0x11);
  EXPECT_EQ(S(), 0);
  EXPECT_FALSE(file_image().fault);

  load(bytes);
  truncate_at(0x8010);  // nothing to cut at the very end
  EXPECT_EQ(S(), 0x8010);
  EXPECT_FALSE(file_image().fault);
}

TEST_F(RepairStepsTest, JumpTargetCountsFromTheEndOfTheJumpInThe16BitSpace) {
  auto bytes = pattern_bytes(64);
  put_word(bytes, 10, 0x0234);
  put_word(bytes, 20, 0x0100);  // the jump back onto itself: −3
  load(bytes);
  set_jump_target(10);
  EXPECT_EQ(W(1), 0x0131);
  set_jump_target(20);
  EXPECT_EQ(W(1), 0xfffd);
  EXPECT_EQ(B(0), bytes[0]);
  EXPECT_EQ(B(3), bytes[3]);
}

TEST_F(RepairStepsTest, EntryOffsetSumsHeaderParagraphsAndCsWithoutWrap) {
  auto bytes = pattern_bytes(64);
  put_word(bytes, 8, 0xffff);
  put_word(bytes, 0x16, 0x0002);
  put_word(bytes, 0x14, 0x0010);
  load(bytes);
  EXPECT_EQ(entry_offset(), 0x10001 * 16 + 0x10);
}

}  // namespace
}  // namespace rs::test
