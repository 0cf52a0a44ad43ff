/*
 * Runs virus_match over files the fixture builds from rows of virus_table, and over damaged, clean
 * and malformed ones. A test loads bytes into the shared file image, calls virus_match, then reads
 * the verdict from its result (1 or 0), from file_context() and from the hit counts in
 * scan_tallies(). The load has to come first, and context values set by hand go in between the two
 * calls. Hit counts add up over matches, so a comparison needs tallies that start from zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/tallies.h"
#include "scan/file_image.h"
#include "scan/virus_table.h"
#include "support/fresh_pc.h"
#include "support/virus_fixture.h"

namespace rs::test {
namespace {

// Found through two words near the jump target and not through its signatures, so tests that move
// or damage signatures leave it out.
constexpr int ROW_WITH_SEARCH = 33;

std::string describe(int row, uint16_t kind) {
  return "row " + std::to_string(row) + (kind == KIND_EXE ? " EXE" : " COM");
}

// Deterministic bytes with no structure, for clean files.
std::vector<uint8_t> noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) {
    // Unsigned arithmetic wraps, so a seed gives the same bytes on each run. Bits 16 to 23 are
    // used because the low bits of such a generator repeat after short cycles. Seed 1 becomes
    // 0x41C67EA6, which gives 0xC6 as the first byte.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

class VirusMatchTest : public FreshPc {
 protected:
  // Loads bytes under the extension that fits their mark and matches them.
  int match(const std::vector<uint8_t>& bytes, uint16_t extension_kind) {
    load_file(bytes, extension_kind);
    return virus_match(1);
  }

  // Every row with every kind it accepts, and the file the fixture builds for it.
  template <typename Check>
  void for_each_planted_row(const PlantOptions& options, Check check) {
    for (int row = 0; row < VIRUS_COUNT; ++row) {
      for (const uint16_t kind : {KIND_EXE, KIND_COM}) {
        if (!row_accepts(row, kind)) continue;
        SCOPED_TRACE(describe(row, kind));
        // Without this reset a row that accepts both kinds would carry its EXE hit into the COM
        // round, and a count of 1 would come out as 2.
        scan_tallies() = ScanTallies{};
        // A failed ASSERT inside the callback leaves only the callback, so the loop goes on with
        // the next row or kind.
        check(row, kind, plant_row(row, kind, options));
      }
    }
  }
};

TEST_F(VirusMatchTest, EveryRowMatchesItsOwnFile) {
  for_each_planted_row({}, [&](int row, uint16_t kind, const std::optional<PlantedFile>& file) {
    ASSERT_TRUE(file);
    ASSERT_EQ(match(file->bytes, kind), 1);
    const auto& context = file_context();
    EXPECT_EQ(context.virus_number, row + 1);
    EXPECT_EQ(context.base, file->base);
    EXPECT_EQ(context.virus_length, virus_table[row].virus_length);
    EXPECT_EQ(context.kind, kind);
    EXPECT_EQ(context.header_mismatch, 0);
    EXPECT_EQ(scan_tallies().hits[row].count, 1);
  });
}

TEST_F(VirusMatchTest, RowsMatchWithTheirSignaturesAcrossTheChunkBorder) {
  for (int row = 0; row < VIRUS_COUNT; ++row) {
    for (const uint16_t kind : {KIND_EXE, KIND_COM}) {
      if (!row_accepts(row, kind) || row == ROW_WITH_SEARCH) continue;
      // Signature 1 starts three bytes before the border where the layout allows it.
      const int32_t base = IMAGE_CHUNK_SIZE - 3 - virus_table[row].offset1;
      // Signature 1 then has its first three bytes in one chunk and its other four in the next, so
      // the comparison has to go on across the border. Rows whose layout cannot have that base
      // yield no file.
      const auto file = plant_row_at(row, kind, base);
      if (!file) continue;
      SCOPED_TRACE(describe(row, kind));
      EXPECT_EQ(match(file->bytes, kind), 1);
      EXPECT_EQ(file_context().virus_number, row + 1);
    }
  }
}

TEST_F(VirusMatchTest, ByteAfterEachSignatureIsNotCompared) {
  for_each_planted_row({}, [&](int row, uint16_t kind, const std::optional<PlantedFile>& file) {
    if (row == ROW_WITH_SEARCH) return;
    ASSERT_TRUE(file);
    auto bytes = file->bytes;
    const VirusEntry& entry = virus_table[row];
    for (const int32_t offset : {entry.offset1, entry.offset2}) {
      // Signatures are seven bytes, at offset to offset + 6. The test relies on no row having
      // offset2 equal to offset1 + 7, or the change would hit signature 2.
      const auto after = static_cast<size_t>(file->base + offset + 7);
      if (after >= bytes.size()) bytes.resize(after + 1, 0);
      bytes[after] ^= 0xFF;
    }
    EXPECT_EQ(match(bytes, kind), 1);
    EXPECT_EQ(file_context().virus_number, row + 1);
  });
}

TEST_F(VirusMatchTest, NearMissesMatchNothing) {
  for_each_planted_row({}, [&](int row, uint16_t kind, const std::optional<PlantedFile>& file) {
    if (row == ROW_WITH_SEARCH) return;
    ASSERT_TRUE(file);
    const VirusEntry& entry = virus_table[row];
    // Each change sits at an edge: a comparison that stopped one byte early in signature 1, or
    // began one byte late in signature 2, would still match.
    const struct {
      const char* name;
      int32_t offset;
    } changes[] = {{"last byte of signature 1", entry.offset1 + 6}, {"first byte of signature 2", entry.offset2}};
    for (const auto& change : changes) {
      auto bytes = file->bytes;
      bytes[static_cast<size_t>(file->base + change.offset)] ^= 0x01;
      EXPECT_EQ(match(bytes, kind), 0) << change.name;
    }
    EXPECT_EQ(scan_tallies().hits[row].count, 0);
  });
}

TEST_F(VirusMatchTest, FileOneByteShorterThanTheVirusIsNotTried) {
  for_each_planted_row({}, [&](int row, uint16_t kind, const std::optional<PlantedFile>& file) {
    ASSERT_TRUE(file);
    const int32_t length = virus_table[row].virus_length;
    // Both files keep the base of the first one, so only their size differs: virus_length bytes
    // are enough, virus_length - 1 are not, even with both signatures in place.
    const auto exact = plant_row_at(row, kind, file->base, {.size = length});
    const auto shorter = plant_row_at(row, kind, file->base, {.size = length - 1});
    if (!exact || !shorter) return;  // the signatures do not fit in so few bytes
    EXPECT_EQ(match(exact->bytes, kind), 1);
    EXPECT_EQ(file_context().virus_number, row + 1);
    EXPECT_EQ(match(shorter->bytes, kind), 0);
  });
}

TEST_F(VirusMatchTest, FileOfTheWrongKindIsNotTried) {
  for (int row = 0; row < VIRUS_COUNT; ++row) {
    for (const uint16_t kind : {KIND_EXE, KIND_COM}) {
      if (row_accepts(row, kind)) continue;
      const auto file = plant_row(row, kind);
      if (!file) continue;  // no file of this kind can give the row's base
      SCOPED_TRACE(describe(row, kind));
      load_file(file->bytes, kind);
      file_context().kind = kind;
      ASSERT_EQ(virus_table[row].locate(), file->base);  // everything but the kind fits
      EXPECT_EQ(virus_match(1), 0);
      EXPECT_EQ(file_context().kind, kind);
    }
  }
}

TEST_F(VirusMatchTest, TheLowerOfTwoRowsIsReported) {
  struct Pair {
    int lower;
    int higher;
    uint16_t kind;
  };
  for (const Pair& pair : {Pair{13, 28, KIND_COM}, Pair{0, 18, KIND_EXE}, Pair{0, 18, KIND_COM}}) {
    SCOPED_TRACE(describe(pair.lower, pair.kind) + " with row " + std::to_string(pair.higher));
    auto file = plant_row(pair.higher, pair.kind, {.min_base = pair.kind == KIND_EXE ? 2000 : 0});
    ASSERT_TRUE(file);
    auto bytes = file->bytes;
    plant_signatures(bytes, pair.lower, file->base);
    // A file shorter than a row's virus_length is not tried for that row. Zeros bring it up to the
    // lower row's length if needed; std::max keeps it from being cut.
    bytes.resize(std::max(bytes.size(), size_t{virus_table[pair.lower].virus_length}), 0);
    scan_tallies() = ScanTallies{};
    ASSERT_EQ(match(bytes, pair.kind), 1);
    EXPECT_EQ(file_context().virus_number, pair.lower + 1);
    EXPECT_EQ(scan_tallies().hits[pair.lower].count, 1);
    EXPECT_EQ(scan_tallies().hits[pair.higher].count, 0);
  }
}

TEST_F(VirusMatchTest, RowWithSearchMatchesOnlyThroughItsTwoWords) {
  for (const int32_t order : {0, 1}) {
    const auto file = plant_row_at(ROW_WITH_SEARCH, KIND_COM, order, {.jump = 300});
    ASSERT_TRUE(file);
    ASSERT_EQ(match(file->bytes, KIND_COM), 1) << order;
    EXPECT_EQ(file_context().virus_number, ROW_WITH_SEARCH + 1);
    EXPECT_EQ(file_context().base, order);
    EXPECT_EQ(file_context().forced_match, 1);
  }
  EXPECT_EQ(scan_tallies().hits[ROW_WITH_SEARCH].count, 2);

  // One of the two words gone: nothing matches.
  auto bytes = plant_row_at(ROW_WITH_SEARCH, KIND_COM, 0, {.jump = 300})->bytes;
  // A near jump takes three bytes and counts from its end, so a displacement of 300 leads to 303;
  // one of the two words lies 10 bytes after that.
  put_word(bytes, 303 + 10, 0);
  EXPECT_EQ(match(bytes, KIND_COM), 0);

  // Its signature 1 where the base points: signature 2 cannot lie there too.
  std::vector<uint8_t> signed_file(64, 0);
  const Signature& signature = virus_table[ROW_WITH_SEARCH].signature1;
  std::copy(signature.begin(), signature.end(), signed_file.begin());
  EXPECT_EQ(match(signed_file, KIND_COM), 0);
}

TEST_F(VirusMatchTest, SixteenBytesAreTheLeastThatIsTried) {
  const auto exact = plant_row_at(ROW_WITH_SEARCH, KIND_COM, 0, {.size = 16});
  ASSERT_TRUE(exact);
  EXPECT_EQ(match(exact->bytes, KIND_COM), 1);

  for (int32_t size = 0; size < 16; ++size) {
    std::vector<uint8_t> bytes(exact->bytes.begin(), exact->bytes.begin() + size);
    load_file(bytes, KIND_COM);
    // Marker values, set after the load so that only virus_match could overwrite them. If they
    // survive, the file was turned down before a row was tried.
    file_context().virus_length = 0xBEEF;
    file_context().forced_match = 7;
    EXPECT_EQ(virus_match(1), 0) << size;
    // No row got as far as its locate routine.
    EXPECT_EQ(file_context().virus_length, 0xBEEF) << size;
    EXPECT_EQ(file_context().forced_match, 7) << size;
  }
}

TEST_F(VirusMatchTest, CleanFilesMatchNothing) {
  auto com = noise(10240, 1);
  com[0] = 0xE9;
  put_word(com, 1, 0x2000);
  auto exe = noise(10240, 2);
  const auto header = exe_file({.header_paragraphs = 32, .initial_ip = 0x10, .initial_cs = 0x20}, 28);
  std::copy(header.begin(), header.end(), exe.begin());
  // The size fields have to agree with the length or header_mismatch would be 1: 10240 & 0x1FF is
  // 0, a full last page, and (10240 + 511) / 512 is 20 pages.
  put_word(exe, 2, 10240 & 0x1FF);
  put_word(exe, 4, (10240 + 511) / 512);
  for (const auto& [bytes, kind] : {std::pair{com, KIND_COM}, std::pair{exe, KIND_EXE}}) {
    EXPECT_EQ(match(bytes, kind), 0);
    EXPECT_EQ(file_context().virus_number, VIRUS_COUNT + 1);
    EXPECT_EQ(file_context().header_mismatch, 0);
  }
  for (const auto& hit : scan_tallies().hits) EXPECT_EQ(hit.count, 0);
}

TEST_F(VirusMatchTest, HostileFilesMatchNothingAndReadOnlyTheirOwnBytes) {
  std::vector<std::vector<uint8_t>> files;
  files.push_back(exe_file({.header_paragraphs = 0xFFFF, .initial_ss = 0xFFFF, .initial_ip = 0xFFFF,
                            .initial_cs = 0xFFFF}, 4096));
  files.push_back(exe_file({.header_paragraphs = 0x8000}, 4096));
  // As the signed displacement of the jump these are -1, -32768 and 32767: into the jump itself,
  // far before the start and far past the end.
  for (const uint16_t word : std::vector<uint16_t>{0xFFFF, 0x8000, 0x7FFF}) {
    std::vector<uint8_t> com(4096, 0);
    com[0] = 0xE9;
    put_word(com, 1, word);
    put_word(com, 3, word);
    put_word(com, 14, word);
    files.push_back(com);
  }
  std::vector<uint8_t> short_jump(4096, 0xFF);
  short_jump[0] = 0xEB;
  files.push_back(short_jump);

  for (const bool fault_before : {false, true}) {
    for (size_t i = 0; i < files.size(); ++i) {
      const uint16_t kind = files[i][0] == 'M' ? KIND_EXE : KIND_COM;
      load_file(files[i], kind);
      // Set after the load and compared after the match: a clear flag has to stay clear although
      // positions lie outside the file, and a flag already set must not be lost.
      file_image().fault = fault_before;
      EXPECT_EQ(virus_match(1), 0) << i;
      EXPECT_EQ(file_image().fault, fault_before) << i;
      EXPECT_EQ(file_context().size, 4096) << i;
    }
  }
}

TEST_F(VirusMatchTest, SignatureEndingInZeroDoesNotMatchPastTheEndOfTheFile) {
  // Row 36's second signature ends in 00; the file stops right before it.
  constexpr int ROW = 36;
  const auto file = plant_row(ROW, KIND_COM, {.min_base = 1300});
  ASSERT_TRUE(file);
  ASSERT_EQ(file->bytes.size(), static_cast<size_t>(file->base + virus_table[ROW].offset2 + 7));
  EXPECT_EQ(match(file->bytes, KIND_COM), 1);

  auto cut = file->bytes;
  cut.pop_back();
  EXPECT_EQ(match(cut, KIND_COM), 0);

  // Nor past the end into what an earlier, longer file left in the chunk.
  load_file(file->bytes, KIND_COM);
  load_file(cut, KIND_COM);
  EXPECT_EQ(virus_match(1), 0);
}

struct HeaderCase {
  const char* name;
  uint16_t extension_kind;
  // Whether the bytes begin with MZ. This decides the kind, while extension_kind decides if the
  // size fields are tested at all.
  bool mark;
  int32_t size;
  uint16_t last;   // W(2)
  uint16_t pages;  // W(4)
  uint16_t expected;
};

TEST_F(VirusMatchTest, HeaderMismatch) {
  // The fields fit when (pages - 1) * 512 + last is the file's size, or pages * 512 when last is
  // 0, with both words signed. For 1000 bytes, 512 + 0x1E8 fits and 0x1E9 gives 1001. For 1024
  // bytes, 0xFE00 is -512, and 3 * 512 - 512 fits.
  const std::vector<HeaderCase> cases{
      {"fields fit", KIND_EXE, true, 1000, 0x1E8, 2, 0},
      {"whole last page", KIND_EXE, true, 1024, 0, 2, 0},
      {"one page too many", KIND_EXE, true, 1024, 0, 3, 1},
      {"last page one byte long", KIND_EXE, true, 1000, 0x1E9, 2, 1},
      {"last page word is signed", KIND_EXE, true, 1024, 0xFE00, 4, 0},
      {"page count is signed", KIND_EXE, true, 1024, 0, 0x8002, 1},
      {"COM extension with MZ", KIND_COM, true, 1000, 0x1234, 0x5678, 0},
      {"EXE extension without MZ, fields fit", KIND_EXE, false, 1000, 0x1E8, 2, 0},
      {"EXE extension without MZ", KIND_EXE, false, 1000, 0x1234, 2, 1},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(static_cast<size_t>(c.size), 0);
    if (c.mark) {
      bytes[0] = 'M';
      bytes[1] = 'Z';
    }
    put_word(bytes, 2, c.last);
    put_word(bytes, 4, c.pages);
    EXPECT_EQ(match(bytes, c.extension_kind), 0) << c.name;
    EXPECT_EQ(file_context().header_mismatch, c.expected) << c.name;
    EXPECT_EQ(file_context().kind, c.mark ? KIND_EXE : KIND_COM) << c.name;
  }
}

TEST_F(VirusMatchTest, HeaderTestOnlyWhenAsked) {
  std::vector<uint8_t> bytes = exe_file({}, 1000);
  put_word(bytes, 4, 9);
  load_file(bytes, KIND_EXE);
  file_context().header_mismatch = 0;
  virus_match(0);
  EXPECT_EQ(file_context().header_mismatch, 0);
  virus_match(1);
  EXPECT_EQ(file_context().header_mismatch, 1);
}

TEST_F(VirusMatchTest, ReversedMarkMakesACom) {
  // Row 3 accepts only EXE files and its base does not depend on the kind.
  auto file = plant_row(3, KIND_EXE);
  ASSERT_TRUE(file);
  EXPECT_EQ(match(file->bytes, KIND_EXE), 1);
  // The bytes now begin with ZM, which does not count as the EXE mark. With the base unchanged,
  // only the kind can turn the row down.
  std::swap(file->bytes[0], file->bytes[1]);
  EXPECT_EQ(match(file->bytes, KIND_EXE), 0);
  EXPECT_EQ(file_context().kind, KIND_COM);
}

}  // namespace
}  // namespace rs::test
