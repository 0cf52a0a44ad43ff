#include <gtest/gtest.h>

#include <vector>

#include "scan/file_image.h"
#include "scan/locate_routines.h"
#include "support/fresh_pc.h"
#include "support/virus_fixture.h"

namespace rs::test {
namespace {

struct LocateCase {
  const char* name;
  LocateRoutine routine;
  int32_t expected;
};

class LocateTest : public FreshPc {
 protected:
  // Loads bytes and sets the kind the match would have set.
  void load(const std::vector<uint8_t>& bytes, uint16_t kind) {
    load_file(bytes, kind);
    file_context().kind = kind;
  }

  void expect_all(const std::vector<LocateCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.routine(), c.expected) << c.name;
  }
};

TEST_F(LocateTest, ExeHeaderValues) {
  load(exe_file({.header_paragraphs = 32, .initial_ip = 256, .initial_cs = 16}, 4000), KIND_EXE);
  expect_all({{"L1", L1, 768},   {"L16", L16, 768},  {"L17", L17, 768},  {"L23", L23, 768},
              {"L30", L30, 768}, {"L4", L4, 1024},   {"L25", L25, 1024}, {"L5", L5, 774},
              {"L8", L8, 939},   {"L14", L14, 768},  {"L22", L22, 1027}, {"L29", L29, 1027},
              {"L35", L35, 2127}, {"L2", L2, 512},   {"L3", L3, 0}});
}

TEST_F(LocateTest, ComJumpValues) {
  std::vector<uint8_t> bytes(600, 0);
  bytes[0] = 0xE9;
  put_word(bytes, 1, 256);
  load(bytes, KIND_COM);
  expect_all({{"L9", L9, 259},     {"L15", L15, 259},   {"L19", L19, 262},   {"L5", L5, 9},
              {"L26", L26, 256},   {"L6", L6, -40},     {"L28", L28, 259},   {"L7", L7, 253},
              {"L10", L10, -142},  {"L12", L12, 234},   {"L13", L13, -170},  {"L14", L14, 3},
              {"L16", L16, -1742}, {"L17", L17, 155},   {"L20", L20, -1375}, {"L21", L21, -1359},
              {"L22", L22, 262},   {"L23", L23, 163},   {"L25", L25, 259},   {"L27", L27, 240},
              {"L30", L30, 257},   {"L31", L31, 258},   {"L34", L34, 258},   {"L8", L8, -186},
              {"L1", L1, 0},       {"L3", L3, 0}});
}

TEST_F(LocateTest, ShortJumpAndOtherFirstBytes) {
  std::vector<uint8_t> bytes(64, 0);
  bytes[0] = 0xEB;
  bytes[1] = 0x10;
  load(bytes, KIND_COM);
  expect_all({{"L24 short", L24, 18}, {"L28 short", L28, 18}});

  bytes[1] = 0xF0;  // displacement taken unsigned
  load(bytes, KIND_COM);
  expect_all({{"L24 backward", L24, 242}, {"L28 backward", L28, 242}});

  bytes[0] = 0x90;
  load(bytes, KIND_COM);
  expect_all({{"L28 neither jump", L28, 0}});
}

TEST_F(LocateTest, SignedWords) {
  struct Case {
    uint16_t word;
    int offset;
    LocateRoutine routine;
    int32_t expected;
  };
  for (const Case& c : std::vector<Case>{{0x1234, 3, L32, 0x1250},
                                         {0xFFF1, 3, L32, 32},  // -15 / 16 truncates to 0
                                         {0xFFE1, 3, L32, 16},  // -31 / 16 truncates to -1
                                         {0xFFFE, 1, L33, -6},
                                         {0x7FFF, 1, L33, 32763},
                                         {0xFFFE, 8, L2, -32}}) {
    std::vector<uint8_t> bytes(64, 0);
    put_word(bytes, static_cast<size_t>(c.offset), c.word);
    load(bytes, KIND_COM);
    EXPECT_EQ(c.routine(), c.expected) << std::hex << c.word;
  }
}

TEST_F(LocateTest, ComStackWordKeepsSixteenBits) {
  for (const auto& [word, expected] : std::vector<std::pair<uint16_t, int32_t>>{
           {0x0010, 1359}, {0x1000, 1103}, {0x0000, 1103}, {0xFFFF, 1103 - 16}}) {
    std::vector<uint8_t> bytes(64, 0);
    put_word(bytes, 14, word);
    load(bytes, KIND_COM);
    EXPECT_EQ(L35(), expected) << std::hex << word;
  }
}

TEST_F(LocateTest, CodeStartSumsBeyondSixteenBits) {
  load(exe_file({.header_paragraphs = 0xFFFF, .initial_ip = 0xFFFF, .initial_cs = 0x0001}, 64),
       KIND_EXE);
  expect_all({{"L1", L1, 0x100000}, {"L4", L4, 0x100000 + 0xFFFF}, {"L35", L35, 0x100000 + 1359}});
}

TEST_F(LocateTest, EntryRoutinesIgnoreTheKind) {
  load(exe_file({.header_paragraphs = 32, .initial_ip = 256, .initial_cs = 16}, 4000), KIND_COM);
  expect_all({{"L4", L4, 1024}, {"L29", L29, 1027}, {"L1 on a COM", L1, 0}});
}

TEST_F(LocateTest, TwoJumps) {
  std::vector<uint8_t> bytes(400, 0);
  bytes[0] = 0xE9;
  put_word(bytes, 1, 100);
  bytes[103] = 0xEB;
  bytes[104] = 0x80;
  load(bytes, KIND_COM);
  EXPECT_EQ(L11(), 103 + 0x80 + 43);
}

struct SearchCase {
  const char* name;
  int32_t at_0d31;  // position after the jump target T, or -1 for none
  int32_t at_0531;
  int32_t result;
  uint16_t forced;
};

TEST_F(LocateTest, SearchForTheTwoWords) {
  const std::vector<SearchCase> cases{
      {"0D31 first", 4, 10, 0, 1},
      {"0531 first", 10, 4, 1, 1},
      {"only 0D31", 4, -1, 0, 0},
      {"only 0531", -1, 10, 0, 0},
      {"last word of the range", 31, 0, 1, 1},
      {"just past the range", 32, 0, 0, 0},
  };
  constexpr uint16_t J = 200;
  constexpr int32_t T = J + 3;
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(400, 0);
    bytes[0] = 0xE9;
    put_word(bytes, 1, J);
    if (c.at_0d31 >= 0) put_word(bytes, T + c.at_0d31, 0x0D31);
    if (c.at_0531 >= 0) put_word(bytes, T + c.at_0531, 0x0531);
    load(bytes, KIND_COM);
    file_context().forced_match = 0;
    file_context().base = -1;
    EXPECT_EQ(L18(), c.result) << c.name;
    EXPECT_EQ(file_context().forced_match, c.forced) << c.name;
    EXPECT_EQ(file_context().base, T) << c.name;
  }
}

TEST_F(LocateTest, SearchKeepsTheLastOccurrence) {
  constexpr int32_t T = 3;
  std::vector<uint8_t> bytes(64, 0);
  bytes[0] = 0xE9;
  put_word(bytes, T + 2, 0x0D31);
  put_word(bytes, T + 8, 0x0531);
  put_word(bytes, T + 20, 0x0D31);
  load(bytes, KIND_COM);
  EXPECT_EQ(L18(), 1);
  EXPECT_EQ(file_context().forced_match, 1);
}

}  // namespace
}  // namespace rs::test
