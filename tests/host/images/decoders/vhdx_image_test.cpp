// A VHDX made by qemu-img, read by its own tables: damaged tables and
// entries, a log left holding changes, and a disk larger than one chunk of
// its block table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/images/decoders/image_source.h"
#include "host/images/decoders/vhd_image.h"
#include "support/case_name.h"
#include "support/image_forms.h"

namespace rs::test {
namespace {

constexpr uint64_t MEGABYTE = 1024 * 1024;
constexpr uint64_t HEADERS[] = {64 * 1024, 128 * 1024};
constexpr uint64_t REGION_TABLES[] = {192 * 1024, 256 * 1024};
constexpr uint64_t BLOCK = 8 * MEGABYTE;  // qemu-img's block size for a small disk

uint64_t le_at(const std::vector<uint8_t>& bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
  return value;
}

void put_le(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> bytes_at(const std::string& path, uint64_t offset, size_t count) {
  const std::vector<uint8_t> all = read_file(path);
  return {all.begin() + static_cast<std::ptrdiff_t>(offset),
          all.begin() + static_cast<std::ptrdiff_t>(offset + count)};
}

// Where the block table lies: the region of the BAT's identifier.
uint64_t block_table_at(const std::string& image) {
  const std::vector<uint8_t> table = bytes_at(image, REGION_TABLES[0], 64 * 1024);
  const std::vector<uint8_t> bat = {0x66, 0x77, 0xC2, 0x2D, 0x23, 0xF6, 0x00, 0x42,
                                    0x9D, 0x64, 0x11, 0x5E, 0x9B, 0xFD, 0x4A, 0x08};
  for (size_t i = 0; i < le_at(table, 8, 4); ++i) {
    if (std::equal(bat.begin(), bat.end(), table.begin() + static_cast<std::ptrdiff_t>(16 + 32 * i))) {
      return le_at(table, 16 + 32 * i + 16, 8);
    }
  }
  ADD_FAILURE() << "no block table in " << image;
  return 0;
}

// The current header (the higher sequence number: qemu-img keeps both whole).
uint64_t current_header_at(const std::string& image) {
  return le_at(bytes_at(image, HEADERS[0], 16), 8, 8) > le_at(bytes_at(image, HEADERS[1], 16), 8, 8) ? HEADERS[0]
                                                                                                      : HEADERS[1];
}

std::shared_ptr<SectorStore> opened(const std::string& image, std::string& error) {
  const auto source = ImageSource::open(image, error);
  return source ? open_vhd_image(source, error) : nullptr;
}

class VhdxTest : public testing::Test {
 protected:
  void SetUp() override {
    raw = make_sample_hard_disk(dir, "hd.img");
    image = qemu_copy(dir, raw, "vhdx", "", "hd.vhdx");
  }

  std::vector<uint8_t> raw_bytes(uint64_t offset, size_t count) const { return bytes_at(raw, offset, count); }

  TempDir dir;
  std::string raw;
  std::string image;
};

// qemu-img refuses such an image as the program does, and its check writes
// the log in, as the README tells.
TEST_F(VhdxTest, AnImageWhoseLogHoldsAWholeEntryOfItsHeaderIsNotReadTillTheLogIsWrittenIn) {
  vhdx_log_left(image, VhdxLog::whole_entry);
  std::string error;
  EXPECT_FALSE(opened(image, error));
  EXPECT_EQ(error, "it was not closed cleanly: its log holds changes not yet written into the image");
  run_tool("qemu-img check -q -r all " + shell_quoted(image) + " >/dev/null 2>&1 || true");
  const auto store = opened(image, error);
  ASSERT_TRUE(store) << error;
  std::vector<uint8_t> first(64 * 1024);
  ASSERT_TRUE(store->read(0, first));
  EXPECT_EQ(first, raw_bytes(0, first.size()));
}

class VhdxLogTest : public VhdxTest, public testing::WithParamInterface<VhdxLog> {};

// A log named with no entry of it, or only a torn one, holds nothing to
// write in.
TEST_P(VhdxLogTest, ALogOfNoWholeEntryIsNoHindrance) {
  vhdx_log_left(image, GetParam());
  std::string error;
  const auto store = opened(image, error);
  ASSERT_TRUE(store) << error;
  std::vector<uint8_t> first(64 * 1024);
  ASSERT_TRUE(store->read(0, first));
  EXPECT_EQ(first, raw_bytes(0, first.size()));
}

INSTANTIATE_TEST_SUITE_P(Logs, VhdxLogTest, testing::Values(VhdxLog::named, VhdxLog::torn_entry),
                         [](const testing::TestParamInfo<VhdxLog>& given) {
                           return given.param == VhdxLog::named ? std::string("NoEntry") : std::string("TornEntry");
                         });

struct DamageCase {
  std::string name;
  std::vector<uint64_t> offsets;  // each gets the same bytes
  std::vector<uint8_t> bytes;
  std::string reason;
};

class VhdxDamageTest : public VhdxTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(VhdxDamageTest, IsADamagedImage) {
  for (const uint64_t offset : GetParam().offsets) write_bytes_at(image, offset, GetParam().bytes);
  std::string error;
  EXPECT_FALSE(opened(image, error));
  EXPECT_EQ(error.substr(0, GetParam().reason.size()), GetParam().reason) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, VhdxDamageTest,
    testing::Values(DamageCase{"BothHeaderChecksums", {HEADERS[0] + 4, HEADERS[1] + 4}, {0x12, 0x34}, "a damaged image: "},
                    DamageCase{"BothRegionTables", {REGION_TABLES[0] + 20, REGION_TABLES[1] + 20}, {0x55}, "a damaged image: "}),
    CaseName());

// The header left whole beside a damaged one is the one read.
TEST_F(VhdxTest, OneWholeHeaderIsEnough) {
  write_bytes_at(image, current_header_at(image) + 4, {0x12, 0x34});
  std::string error;
  const auto store = opened(image, error);
  ASSERT_TRUE(store) << error;
  std::vector<uint8_t> first(4096);
  ASSERT_TRUE(store->read(0, first));
  EXPECT_EQ(first, raw_bytes(0, first.size()));
}

struct EntryCase {
  std::string name;
  uint64_t entry;
};

class VhdxBlockEntryTest : public VhdxTest, public testing::WithParamInterface<EntryCase> {};

// The first block's entry damaged: its bytes are a read fault, never zeros
// or the bytes of another place, and the next block still reads.
TEST_P(VhdxBlockEntryTest, IsAReadFaultOfItsBlockAlone) {
  write_bytes_at(image, block_table_at(image), [] {
    std::vector<uint8_t> entry(8);
    put_le(entry, 0, GetParam().entry, 8);
    return entry;
  }());
  std::string error;
  const auto store = opened(image, error);
  ASSERT_TRUE(store) << error;
  std::vector<uint8_t> piece(4096);
  EXPECT_FALSE(store->read(0, piece));
  EXPECT_FALSE(store->read(BLOCK - 512, piece)) << "a read across into the next block";
  ASSERT_TRUE(store->read(BLOCK, piece));
  EXPECT_EQ(piece, raw_bytes(BLOCK, piece.size()));
}

INSTANTIATE_TEST_SUITE_P(Entries, VhdxBlockEntryTest,
                         testing::Values(EntryCase{"PastTheEndOfTheFile", (uint64_t{1} << 40) << 20 | 6},
                                         EntryCase{"InTheHeaders", 6},
                                         EntryCase{"PartlyPresentWithNoParent", 4 * MEGABYTE | 7},
                                         EntryCase{"OfNoDefinedState", 4 * MEGABYTE | 4}),
                         CaseName());

// 8 MB blocks and 512-byte sectors: a sector bitmap entry follows every 512
// payload entries, so a disk of more than 4 GB has blocks past one.
TEST(VhdxLargeTest, ABlockPastTheFirstChunkIsFoundPastItsBitmapEntry) {
  TempDir dir;
  const std::string raw = dir.file("big.img");
  const uint64_t far = 4 * 1024 * MEGABYTE + 3 * BLOCK + 4096;
  run_tool("truncate -s 5G " + shell_quoted(raw));
  std::vector<uint8_t> pattern(8192);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 1);
  write_bytes_at(raw, far, pattern);
  const std::string image = qemu_copy(dir, raw, "vhdx", "", "big.vhdx");
  std::string error;
  const auto store = opened(image, error);
  ASSERT_TRUE(store) << error;
  ASSERT_EQ(store->size(), 5 * 1024 * MEGABYTE);
  std::vector<uint8_t> piece(pattern.size() + 1024);
  ASSERT_TRUE(store->read(far - 512, piece));
  EXPECT_TRUE(std::all_of(piece.begin(), piece.begin() + 512, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), piece.begin() + 512));
  EXPECT_TRUE(std::all_of(piece.end() - 512, piece.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace rs::test
