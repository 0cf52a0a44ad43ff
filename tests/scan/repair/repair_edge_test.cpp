#include <gtest/gtest.h>

#include "scan/file_image.h"
#include "scan/repair/repair_routines.h"
#include "scan/virus_table.h"
#include "support/fresh_pc.h"
#include "support/infected_host.h"
#include "support/repair_cases.h"
#include "support/virus_fixture.h"

namespace rs::test {
namespace {

using RepairEdgeTest = FreshPc;

// Rows 14 and 50 are found but their hosts cannot be rebuilt.
TEST_F(RepairEdgeTest, RowsWithoutARepairAreFoundAndLeftAlone) {
  for (const int row : {14, 50}) {
    const auto planted = plant_row(row, KIND_COM);
    ASSERT_TRUE(planted) << row;
    load_file(planted->bytes, KIND_COM);
    ASSERT_EQ(virus_match(1), 1) << row;
    ASSERT_EQ(file_context().virus_number, row + 1);
    EXPECT_EQ(repair_until_clean(), 0) << row;
    EXPECT_EQ(image_contents(), planted->bytes) << row;
  }
}

TEST_F(RepairEdgeTest, UnknownVariantIsRefusedUntouched) {
  const Infection infection =
      infect(7, com_host(1200), [](Infector& f) { return infect_r8(f, 0x4dc); });
  ASSERT_TRUE(load_and_match(infection, 7));
  EXPECT_EQ(repair_until_clean(), 0);
  EXPECT_EQ(image_contents(), infection.file);
  EXPECT_EQ(file_context().virus_length, 1168);
}

// The long variant's length outlives the repair, until the next match.
TEST_F(RepairEdgeTest, LongVariantSetsItsOwnLength) {
  const Infection infection = infect(repair_case("R8_variant_4ec"));
  ASSERT_TRUE(load_and_match(infection, 7));
  EXPECT_EQ(R8(), 1);
  EXPECT_EQ(file_context().virus_length, 1280);
  EXPECT_EQ(file_context().size, static_cast<int32_t>(infection.file.size()) - 1280);
}

TEST_F(RepairEdgeTest, DecoderWithoutItsCountLoadIsRefusedUntouched) {
  const Infection infection =
      infect(33, com_host(1200), [](Infector& f) { return infect_r29(f, {.key_count = false}); });
  ASSERT_TRUE(load_and_match(infection, 33));
  EXPECT_EQ(repair_until_clean(), 0);
  EXPECT_EQ(image_contents(), infection.file);
}

// The body is already deciphered when the pointer to the saved bytes turns
// out to be missing: the result says the image must not be written back.
TEST_F(RepairEdgeTest, DecodedBodyWithoutTheSavedBytesPointerFails) {
  const Infection infection = infect(
      33, com_host(1200), [](Infector& f) { return infect_r29(f, {.saved_pointer = false}); });
  ASSERT_TRUE(load_and_match(infection, 33));
  EXPECT_EQ(repair_until_clean(), 0);
  EXPECT_NE(image_contents(), infection.file);
}

// The two XOR decoders address the image with 16-bit offsets: the range may
// end on the last byte below 64 KiB, and one byte later is refused rather than
// wrapped onto the start of the file.
TEST_F(RepairEdgeTest, AddressAndCountDecodingStaysBelow64KiB) {
  struct Case {
    const char* name;
    int row;
    size_t host_size;
    int result;
    int32_t (*recipe)(Infector&);
  };
  const auto r60 = [](Infector& f) { return infect_r60(f, 0x600); };
  const auto r7 = [](Infector& f) { return infect_r7(f, 0x682); };
  const Case cases[] = {
      {"R60 range ends at 0xFFFF", 70, 0xFFFF - 0x23 - 0x600, 1, r60},
      {"R60 range passes 0xFFFF", 70, 0xFFFF - 0x23 - 0x600 + 1, 0, r60},
      {"R7 range ends at 0xFFFF", 6, 0xFFFF - 0x6a4, 1, r7},
      {"R7 range passes 0xFFFF", 6, 0xFFFF - 0x6a4 + 1, 0, r7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Infection infection = infect(c.row, com_host(c.host_size), c.recipe);
    ASSERT_TRUE(load_and_match(infection, c.row));
    EXPECT_EQ(repair_until_clean(), c.result);
    if (c.result == 1) {
      EXPECT_EQ(image_contents(), infection.expected);
    }
  }
}

// The relocation table is reached through 16-bit offsets. A segment word may
// straddle 64 KiB, its high byte at 10000h; one byte further its offset would
// wrap onto the start of the file, and the repair is refused.
TEST_F(RepairEdgeTest, RelocationSegmentWordsStayBelow64KiB) {
  struct Case {
    const char* name;
    uint16_t table;
    int result;
  };
  const Case cases[] = {
      {"segment word at 0xFFFE", 0xFFFC, 1},
      {"segment word at 0xFFFF", 0xFFFD, 1},
      {"segment word at 0x10000", 0xFFFE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Infection infection = infect(repair_case("R2_row1_no_relocations"), exe_host(70000));
    put_word(infection.file, 6, 1);
    put_word(infection.file, 0x18, c.table);
    const int32_t segment_word = c.table + 2;
    const uint16_t before = word_at(infection.file, static_cast<size_t>(segment_word));
    const int32_t inserted = word_at(infection.file, static_cast<size_t>(infection.base + 0x21));
    ASSERT_TRUE(load_and_match(infection, 1));
    EXPECT_EQ(repair_until_clean(), c.result);
    if (c.result == 1) {
      EXPECT_EQ(image_word(segment_word - inserted), static_cast<uint16_t>(before - inserted / 16));
    }
  }
}

// The end goes to the front last byte first. Where the two overlap (a file
// shorter than twice the virus) a byte copied early is copied again, so the
// front repeats with the distance between the two.
TEST_F(RepairEdgeTest, HostStartMovesBackLastByteFirst) {
  constexpr int32_t V = 708;
  constexpr int32_t SIZE = 1000;
  constexpr int32_t SHIFT = SIZE - V;
  const auto bytes = pattern_bytes(SIZE);
  load_matched(bytes, KIND_COM, 0, V);
  EXPECT_EQ(R49(), 1);
  std::vector<uint8_t> expected(SHIFT);
  for (int32_t d = 0; d < SHIFT; ++d) {
    int32_t source = d + SHIFT;
    while (source < V) source += SHIFT;
    expected[static_cast<size_t>(d)] = bytes[static_cast<size_t>(source)];
  }
  EXPECT_EQ(image_contents(), expected);
}

// Only the mark and the last-page word are rewritten; the page count stays
// as the file had it until the write-back sets both.
TEST_F(RepairEdgeTest, RestoredMarkLeavesThePageCount) {
  Infection infection = infect(repair_case("R31_row35"));
  put_word(infection.file, 4, 0x0077);
  ASSERT_TRUE(load_and_match(infection, 35));
  EXPECT_EQ(repair_until_clean(), 1);
  EXPECT_EQ(image_word(0), 0x5a4d);
  EXPECT_EQ(image_word(2), infection.expected.size() & 0x1ff);
  EXPECT_EQ(image_word(4), 0x0077);
  EXPECT_EQ(file_context().kind, KIND_EXE);
}

}  // namespace
}  // namespace rs::test
