// The one rule for what a disk image holds, for a file the user named as a
// disk and for one the walk met.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "doubles/memory_store.h"
#include "platform/fat/disk_image_kind.h"

namespace rs::test {
namespace {

constexpr size_t FLOPPY_BYTES = 1'474'560;
constexpr size_t MIB = 1 << 20;
constexpr uint32_t PAST_THE_END = 4096;  // sectors, beyond every disk here

std::vector<uint8_t> marked(size_t size) {
  std::vector<uint8_t> disk(size);
  disk[510] = 0x55;
  disk[511] = 0xAA;
  return disk;
}

struct Entry {
  uint8_t flag = 0x00;
  uint8_t type = 0x06;
  uint32_t first_sector = 63;
  uint32_t sectors = 2000;
};

// A partition sector with these entries from the first on.
std::vector<uint8_t> partitioned(size_t size, std::vector<Entry> entries) {
  auto disk = marked(size);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* e = disk.data() + 0x1BE + 16 * i;
    e[0] = entries[i].flag;
    e[4] = entries[i].type;
    for (int b = 0; b < 4; ++b) {
      e[8 + b] = static_cast<uint8_t>(entries[i].first_sector >> (8 * b));
      e[12 + b] = static_cast<uint8_t>(entries[i].sectors >> (8 * b));
    }
  }
  return disk;
}

// A FAT12 boot sector of 2048 sectors with this media byte, no partitions.
std::vector<uint8_t> fat_volume(size_t size, uint8_t media) {
  auto disk = marked(size);
  const uint8_t start[] = {0xEB, 0x3C, 0x90, 'M', 'S',  'D',  'O', 'S', '5', '.', '0', 0x00, 0x02, 4, 1, 0,
                           2,    0x00, 0x02, 0x00, 0x08, media, 2,  0};
  std::copy(std::begin(start), std::end(start), disk.begin());
  return disk;
}

TEST(DiskImageKind, NamedAndMetFilesAreToldByOneRule) {
  struct Case {
    const char* name;
    std::vector<uint8_t> disk;
    DiskImageKind named;
    DiskImageKind met;
  };
  using K = DiskImageKind;
  auto program = marked(FLOPPY_BYTES);
  program[0] = 'M';
  program[1] = 'Z';
  const Case cases[] = {
      {"a floppy's size, nothing in it", std::vector<uint8_t>(FLOPPY_BYTES), K::floppy, K::none},
      {"a floppy's size, a boot sector's mark", marked(FLOPPY_BYTES), K::floppy, K::floppy},
      {"a floppy's FAT", fat_volume(FLOPPY_BYTES, 0xF0), K::floppy, K::floppy},
      {"a floppy's FAT cut short", fat_volume(100 * 1024, 0xF0), K::floppy, K::floppy},
      {"a fixed disk's FAT in a floppy's size", fat_volume(FLOPPY_BYTES, 0xF8), K::floppy, K::floppy},
      {"a fixed disk's FAT without partitions", fat_volume(MIB, 0xF8), K::fixed_volume, K::fixed_volume},
      {"a FAT of no media DOS knows", fat_volume(MIB, 0x00), K::none, K::none},
      {"a program", program, K::none, K::none},
      {"less than a sector", std::vector<uint8_t>(511), K::none, K::none},
      {"a FAT partition", partitioned(MIB, {{0x80}}), K::hard_disk, K::hard_disk},
      {"an extended partition", partitioned(MIB, {{0x00, 0x05}}), K::hard_disk, K::hard_disk},
      {"a partition of no DOS type", partitioned(MIB, {{0x80, 0x83}}), K::hard_disk, K::none},
      {"cut inside a sector", partitioned(MIB + 1, {{0x80}}), K::hard_disk, K::hard_disk},
      {"an unused entry with an odd flag", partitioned(MIB, {{0x80}, {0x12, 0x00, 0, 0}}), K::hard_disk,
       K::hard_disk},
      {"an unused entry past the end", partitioned(MIB, {{0x80}, {0x00, 0x00, PAST_THE_END}}), K::hard_disk,
       K::hard_disk},
      {"another entry on the partition sector", partitioned(MIB, {{0x80}, {0x00, 0x83, 0}}), K::hard_disk,
       K::hard_disk},
      {"another entry past the end", partitioned(MIB, {{0x80}, {0x00, 0x06, PAST_THE_END}}), K::hard_disk,
       K::hard_disk},
      {"its FAT partition past the end", partitioned(MIB, {{0x80, 0x83}, {0x00, 0x06, PAST_THE_END}}),
       K::hard_disk, K::hard_disk},
      {"its only partition past the end", partitioned(MIB, {{0x80, 0x06, PAST_THE_END}}), K::none, K::none},
      {"its only partition on the partition sector", partitioned(MIB, {{0x80, 0x06, 0}}), K::none, K::none},
      {"a used entry with an odd flag", partitioned(MIB, {{0x80}, {0x12, 0x83}}), K::none, K::none},
  };
  for (const auto& c : cases) {
    const MemoryStore disk(c.disk, false);
    EXPECT_EQ(disk_image_kind(disk, DiskImageRule::named), c.named) << c.name;
    EXPECT_EQ(disk_image_kind(disk, DiskImageRule::met), c.met) << c.name;
  }
}

}  // namespace
}  // namespace rs::test
