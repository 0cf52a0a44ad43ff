#include "platform/fat/fat_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "doubles/memory_store.h"
#include "doubles/recording_store.h"
#include "platform/fat/fat_layout.h"
#include "support/fat_builder.h"

namespace rs::test {
namespace {

// A table larger than the pieces it may hold is read in pieces: what it
// answers is the table's, and what it holds stays within the bound.
TEST(FatTable, ALargeTableIsHeldInPieces) {
  FatBuilder builder(fat32_format(300000));
  builder.add_file("FIRST.COM", std::vector<uint8_t>(5000, 1));
  builder.add_file("SECOND.COM", std::vector<uint8_t>(3000, 2));
  MemoryStore store(builder.volume());
  std::array<uint8_t, SECTOR_BYTES> boot{};
  ASSERT_TRUE(store.read(0, boot));
  std::string reason;
  const auto layout = read_fat_layout(boot, store.size(), reason);
  ASSERT_TRUE(layout) << reason;
  ASSERT_GT(layout->fat_bytes(), FatTable::PIECES_KEPT * FatTable::PIECE_BYTES);
  auto table = FatTable::load(store, 0, *layout);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->free_count(), builder.free_clusters());
  EXPECT_LE(table->pieces_held(), FatTable::PIECES_KEPT);
  const Chain chain = table->follow(3, 100);
  EXPECT_EQ(chain.end, ChainEnd::end_mark);
  EXPECT_EQ(chain.clusters.size(), 10u) << "5000 bytes in clusters of 512";
  const uint32_t last = layout->clusters + 1;
  table->set(last, table->end_mark());
  table->set(2 + layout->clusters / 2, table->end_mark());
  EXPECT_EQ(table->get(last), table->end_mark());
  EXPECT_LE(table->pieces_held(), FatTable::PIECES_KEPT + 2);
  ASSERT_TRUE(table->flush(store));
  const auto again = FatTable::load(store, 0, *layout);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get(last), again->end_mark());
  EXPECT_EQ(again->get(2 + layout->clusters / 2), again->end_mark());
  EXPECT_EQ(again->free_count(), builder.free_clusters() - 2);
  EXPECT_FALSE(again->entered_from_outside(chain.clusters));
}

// A table the image holds only in part (an image cut short) serves the
// entries it holds; those past the image's end are unknown and end every
// chain, and such a table is never written. A table the image holds none of
// is not used.
TEST(FatTable, ATableCutShortServesTheEntriesItHolds) {
  FatBuilder builder(fat32_format(300000));
  builder.add_file("FIRST.COM", std::vector<uint8_t>(5000, 1));
  auto bytes = builder.volume();
  std::array<uint8_t, SECTOR_BYTES> boot{};
  std::copy_n(bytes.begin(), SECTOR_BYTES, boot.begin());
  std::string reason;
  const auto layout = read_fat_layout(boot, bytes.size(), reason);
  ASSERT_TRUE(layout) << reason;
  bytes.resize(layout->fat_offset + layout->fat_bytes() / 2);
  MemoryStore store(bytes);
  auto table = FatTable::load(store, 0, *layout);
  ASSERT_TRUE(table);
  EXPECT_FALSE(table->whole());
  EXPECT_EQ(table->follow(3, 100).clusters.size(), 10u) << "FIRST.COM's chain lies in the half held";
  const uint32_t last = layout->clusters + 1;
  EXPECT_TRUE(table->is_end(table->get(last)));
  table->set(4, 0);
  EXPECT_FALSE(table->flush(store));
  bytes.resize(layout->fat_offset + 100);
  EXPECT_FALSE(FatTable::load(MemoryStore(bytes), 0, *layout));
}

// Load reads the first piece of the table alone, and a chain the pieces it
// lies in; the free count is read once, in pieces, when first asked for, and
// counts the changes made before it as well as those made after.
TEST(FatTable, TheFreeCountIsReadOnlyWhenAskedFor) {
  FatBuilder builder(fat32_format(300000));
  builder.add_file("FIRST.COM", std::vector<uint8_t>(5000, 1));
  auto store = std::make_shared<RecordingStore>(std::make_shared<MemoryStore>(builder.volume()));
  std::array<uint8_t, SECTOR_BYTES> boot{};
  ASSERT_TRUE(store->read(0, boot));
  std::string reason;
  const auto layout = read_fat_layout(boot, store->size(), reason);
  ASSERT_TRUE(layout) << reason;
  const size_t start = store->events().size();
  auto table = FatTable::load(*store, 0, *layout);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->follow(3, 100).clusters.size(), 10u);
  EXPECT_TRUE(table->whole()) << "the store holds every byte of it";
  EXPECT_EQ(store->bytes_read(start), SECTOR_BYTES + FatTable::PIECE_BYTES) << "FSInfo and the first piece";

  const uint32_t last = layout->clusters + 1;
  table->set(last, table->end_mark());
  table->set(3 + 9, 0);  // FIRST.COM's last cluster, as a repair that shortens it frees one
  table->set(3 + 8, table->end_mark());
  const uint64_t table_bytes =
      (static_cast<uint64_t>(layout->clusters + 2) * 4 + SECTOR_BYTES - 1) / SECTOR_BYTES * SECTOR_BYTES;
  const uint64_t before_count = store->bytes_read(start);
  EXPECT_EQ(table->free_count(), builder.free_clusters());
  EXPECT_TRUE(table->whole());
  EXPECT_EQ(store->bytes_read(start), table_bytes + SECTOR_BYTES) << "every piece once, the last " << before_count;
  table->set(3 + 9, table->end_mark());
  EXPECT_EQ(table->free_count(), builder.free_clusters() - 1);
  ASSERT_TRUE(table->flush(*store));
  const auto again = FatTable::load(*store, 0, *layout);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->free_count(), builder.free_clusters() - 1);
}

// A table whose first sectors cannot be read is still used when a later
// one can: load reads on until it finds one.
TEST(FatTable, ATableWhoseStartIsLostIsReadOnToTheFirstSectorHeld) {
  FatBuilder builder(fat32_format(300000));
  builder.add_file("FIRST.COM", std::vector<uint8_t>(5000, 1));
  MemoryStore store(builder.volume());
  std::array<uint8_t, SECTOR_BYTES> boot{};
  ASSERT_TRUE(store.read(0, boot));
  std::string reason;
  const auto layout = read_fat_layout(boot, store.size(), reason);
  ASSERT_TRUE(layout) << reason;
  const uint64_t first = layout->fat_offset / SECTOR_BYTES;
  const uint64_t unreadable = 3 * FatTable::PIECE_BYTES / SECTOR_BYTES + 5;  // into the fourth piece
  for (uint64_t s = 0; s < unreadable; ++s) {
    for (uint8_t copy = 0; copy < layout->fat_count; ++copy)
      store.mark_unreadable(first + copy * layout->fat_bytes() / SECTOR_BYTES + s);
  }
  auto table = FatTable::load(store, 0, *layout);
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->is_end(table->get(3))) << "an entry no copy holds";
  EXPECT_FALSE(table->whole());
}

}  // namespace
}  // namespace rs::test
