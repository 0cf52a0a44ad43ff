// Hard disks of many partitions: which letter each FAT partition gets, a
// partition or an offset chosen alone, what cannot be served, and chains of
// logical drives that loop or lead nowhere.
#include <gtest/gtest.h>

#include <map>

#include "platform/fat/disk_mount.h"
#include "platform/machine/disk_partitions.h"
#include "support/fat_builder.h"
#include "support/image_fixture.h"
#include "support/partitioned_disk.h"

namespace rs::test {
namespace {

using Sector = std::array<uint8_t, SECTOR_BYTES>;

// A FAT16 volume of 4 MiB whose label names it, and a file of its own.
std::vector<uint8_t> fat16_volume(const std::string& label) {
  // With one sector per cluster, 8192 sectors leave more than 4085 clusters after the FATs and the
  // root directory, which is what makes the volume FAT16 and not FAT12.
  FatBuilder volume({.total_sectors = 8192, .sectors_per_cluster = 1, .root_entries = 512, .media = 0xF8,
                     .sectors_per_track = 63, .heads = 16});
  volume.set_label(label);
  // The label's last character seeds the content, so the label must not be empty.
  volume.add_file(label + ".COM", pattern_bytes(1000, static_cast<int>(label.back())));
  return volume.volume();
}

// The FAT32 counterpart of fat16_volume, with the same label and file scheme. The partition type
// is not part of the volume, so callers pass 0Bh or 0Ch beside it.
std::vector<uint8_t> fat32_volume(const std::string& label) {
  FatBuilder volume(fat32_format(6 * 2048));
  volume.set_label(label);
  volume.add_file(label + ".COM", pattern_bytes(1000, static_cast<int>(label.back())));
  return volume.volume();
}

// A volume that starts as another file system's boot sector does.
std::vector<uint8_t> foreign_volume(std::string_view name) {
  // Everything but the name at byte 3 and the signature in bytes 510 and 511 is zero, so no FAT
  // parameters can be read from it and the name is all there is to recognize.
  std::vector<uint8_t> volume(64 * 1024);
  std::copy(name.begin(), name.end(), volume.begin() + 3);
  volume[510] = 0x55;
  volume[511] = 0xAA;
  return volume;
}

// Type and content are given apart so that a test can make them disagree, as with a FAT volume
// under a hidden type. The last field tells whether the piece becomes a logical drive in the
// extended partition.
PartitionPiece primary(std::vector<uint8_t> volume, uint8_t type = 0x06) { return {type, std::move(volume), false}; }
PartitionPiece logical(std::vector<uint8_t> volume, uint8_t type = 0x06) { return {type, std::move(volume), true}; }

class DiskPartitionsTest : public ImageTest {
 protected:
  // Mounts with the default choice, so the first drive takes the given letter and the other
  // partitions look for letters after it. A null free leaves the choice of those letters to the
  // mount itself.
  DiskMount mount_every(char letter, const PartitionedDisk& disk, const LetterFree& free = nullptr) {
    store = std::make_shared<MemoryStore>(disk.bytes);
    return mount_disk(*machine, letter, store, {}, free);
  }

  // The label of each drive from C: to Y:, "" for a drive without files.
  std::map<char, std::string> labels() {
    std::map<char, std::string> found;
    for (char letter = 'C'; letter < 'Z'; ++letter) {
      // Skips the drive the fixture itself put on C:, so the map holds what the test mounted.
      if (!machine->dos.drive(letter) || machine->dos.drive(letter) == drive_c) continue;
      // The volume label is the first entry of the listing for volumes from the builders above,
      // whose label is set before a file is added. An unreadable drive gives no entries and so an
      // empty string, which still shows that it has a letter.
      const auto entries = dos_listing(std::string(1, letter) + ":\\*.*");
      found[letter] = entries.empty() ? "" : entries.front().name;
    }
    // Listing an unreadable drive can raise critical errors; those belong to this helper and not
    // to the test, so they are dropped.
    critical_errors.clear();
    return found;
  }

  static std::vector<std::string> note_texts(const DiskMount& mount) {
    std::vector<std::string> texts;
    // Writes "-" for a note without a letter, so "- partition 2 ..." and "D partition 5 ..." can
    // be compared as plain text.
    for (const MountNote& note : mount.notes) texts.push_back(std::string(1, note.letter ? note.letter : '-') + " " + note.text);
    return texts;
  }

  // BIOS disk 80h is the whole disk, whatever its letters are.
  void expect_whole_disk_as_first_hard_disk(const PartitionedDisk& disk) {
    Sector sector{};
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
    // statement.
    ASSERT_EQ(machine->disk.disk(0x80)->read_sector(0, sector), DISK_OK);
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), disk.bytes.begin()));
  }

  std::shared_ptr<MemoryStore> store;
};

TEST_F(DiskPartitionsTest, FatPartitionsAreLetteredAsDosLettersThem) {
  // Letters go to the first primary, then to the logical drives, then to the remaining primaries:
  // in the first case 1, 5, 6, 7 and 2 become C: to G:. Numbers 1 to 4 belong to the main table
  // and logical drives count from 5. In the third case the extended partition takes number 2, so
  // the primary after it is 3.
  const struct {
    const char* what;
    std::vector<PartitionPiece> pieces;
    // The type decides whether a partition gets a letter and the content whether it can be read.
    // exFAT under type 06h therefore takes D: with an empty label, while a readable FAT16 volume
    // under type 16h takes none.
    std::map<char, std::string> labels;
    std::vector<int> partitions;  // of the drives, in the order lettered
    // One line for each partition that has no letter or cannot be read; partitions that work leave
    // none.
    std::vector<std::string> notes;
  } cases[] = {
      {"two primaries and three logical drives",
       {primary(fat16_volume("ONE")), primary(fat16_volume("TWO")), logical(fat16_volume("FIVE")),
        logical(fat16_volume("SIX")), logical(fat32_volume("SEVEN"), 0x0C)},
       {{'C', "ONE"}, {'D', "FIVE"}, {'E', "SIX"}, {'F', "SEVEN"}, {'G', "TWO"}},
       {1, 5, 6, 7, 2},
       {}},
      {"logical drives alone",
       {logical(fat16_volume("FIVE")), logical(fat16_volume("SIX"))},
       {{'C', "FIVE"}, {'D', "SIX"}},
       {5, 6},
       {}},
      {"a primary after the extended partition",
       {primary(fat16_volume("ONE")), logical(fat16_volume("FIVE")), primary(fat32_volume("THREE"), 0x0B)},
       {{'C', "ONE"}, {'D', "FIVE"}, {'E', "THREE"}},
       {1, 5, 3},
       {}},
      {"NTFS before the FAT partition",
       {primary(foreign_volume("NTFS    "), 0x07), primary(fat16_volume("TWO"))},
       {{'C', "TWO"}},
       {2},
       {"- partition 1 (type 07h) holds an NTFS file system, which the program cannot read; it has no drive "
        "letter"}},
      {"a Linux partition without a file system the program knows",
       {primary(fat16_volume("ONE")), primary(std::vector<uint8_t>(4096, 0x5A), 0x83)},
       {{'C', "ONE"}},
       {1},
       {"- partition 2 (type 83h) holds no file system the program knows; it has no drive letter"}},
      {"exFAT in a partition of a FAT type",
       {primary(fat16_volume("ONE")), logical(foreign_volume("EXFAT   ")), logical(fat16_volume("SIX"))},
       {{'C', "ONE"}, {'D', ""}, {'E', "SIX"}},
       {1, 5, 6},
       {"D partition 5: no file system that can be read (it holds an exFAT file system)"}},
      {"a hidden FAT type",
       {primary(fat16_volume("ONE")), primary(fat16_volume("TWO"), 0x16)},
       {{'C', "ONE"}},
       {1},
       {"- partition 2 (type 16h) holds a FAT16 file system, but DOS gives no drive letter to its type; @2 after "
        "the image's name mounts it alone"}},
      {"a damaged boot sector on the first letter",
       {primary(std::vector<uint8_t>(8192, 0)), primary(fat16_volume("TWO"))},
       {{'C', ""}, {'D', "TWO"}},
       {1, 2},
       {"C no file system that can be read (bytes per sector 0); only its boot sectors can be examined"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the disk and the letters D: to Y: of the case before, which would otherwise show
    // in labels() and push partitions to later letters. C: is left alone because the next mount
    // takes it over.
    machine->disk.attach(0x80, nullptr);
    for (char letter = 'D'; letter < 'Z'; ++letter) machine->dos.unmount(letter);
    const PartitionedDisk disk = partitioned_disk(c.pieces);
    const DiskMount mount = mount_every('C', disk);
    ASSERT_TRUE(mount.mounted) << mount.error;
    EXPECT_EQ(labels(), c.labels);
    std::vector<int> partitions;
    for (const MountedDrive& drive : mount.drives) partitions.push_back(drive.partition);
    EXPECT_EQ(partitions, c.partitions);
    EXPECT_EQ(note_texts(mount), c.notes);
    // Counts partitions without a letter too, but not the extended partition, which is only a
    // container.
    EXPECT_EQ(mount.partitions, c.pieces.size());
    expect_whole_disk_as_first_hard_disk(disk);
  }
}

TEST_F(DiskPartitionsTest, DrivesRecordWhereTheirFileSystemsLie) {
  // The third volume is all zeros, so its drive has a place on the disk but no file system name.
  const PartitionedDisk disk = partitioned_disk(
      {primary(fat16_volume("ONE")), logical(fat32_volume("FIVE"), 0x0C), logical(std::vector<uint8_t>(4096, 0))});
  const DiskMount mount = mount_every('C', disk);
  // Must stop the test on a mismatch, since the loop below indexes expected, with its three rows,
  // by the number of drives.
  ASSERT_EQ(mount.drives.size(), 3u);
  const struct {
    char letter;
    int partition;
    uint64_t sector;
    const char* file_system;
  } expected[] = {{'C', 1, disk.starts[0], "FAT16"}, {'D', 5, disk.starts[1], "FAT32"}, {'E', 6, disk.starts[2], ""}};
  for (size_t i = 0; i < mount.drives.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mount.drives[i].letter, expected[i].letter);
    EXPECT_EQ(mount.drives[i].partition, expected[i].partition);
    // The builder gives starts in sectors and a drive records its offset in bytes.
    EXPECT_EQ(mount.drives[i].offset, expected[i].sector * 512);
    EXPECT_EQ(mount.drives[i].file_system, expected[i].file_system);
  }
}

TEST_F(DiskPartitionsTest, FurtherPartitionsTakeOnlyFreeLettersBeforeZ) {
  const PartitionedDisk disk =
      partitioned_disk({primary(fat16_volume("ONE")), primary(fat16_volume("TWO")), logical(fat16_volume("FIVE")),
                        logical(fat16_volume("SIX"))});
  auto taken = std::make_shared<MemoryStore>(fat16_volume("TAKEN"));
  // Occupies E: before the disk comes, while D: is kept out below by the predicate alone. Both
  // ways of losing a letter are so tested in one mount.
  ASSERT_TRUE(mount_disk(*machine, 'E', taken).mounted);
  ASSERT_TRUE(mount_every('C', disk, [](char letter) { return letter != 'D'; }).mounted);
  // FIVE passes over D: (refused) and E: (taken) to F:, and SIX and TWO follow on G: and H:. The
  // drive already on E: keeps its files.
  EXPECT_EQ(labels(), (std::map<char, std::string>{{'C', "ONE"}, {'E', "TAKEN"}, {'F', "FIVE"}, {'G', "SIX"},
                                                   {'H', "TWO"}}));

  for (char letter = 'C'; letter < 'Z'; ++letter) machine->dos.unmount(letter);
  // From X: there is room for one more drive, since Y: is the last letter handed out.
  const DiskMount last = mount_every('X', disk);
  EXPECT_EQ(labels(), (std::map<char, std::string>{{'X', "ONE"}, {'Y', "FIVE"}}));
  // Notes follow the order of lettering, so logical drive 6 misses out before primary 2.
  EXPECT_EQ(note_texts(last), (std::vector<std::string>{"- partition 6 has no drive letter: none is free",
                                                        "- partition 2 has no drive letter: none is free"}));
  // Free but not used: the search for letters ends before Z:.
  EXPECT_EQ(machine->dos.drive('Z'), nullptr);
}

TEST_F(DiskPartitionsTest, APartitionOrAnOffsetMountsAlone) {
  const PartitionedDisk disk = partitioned_disk({primary(fat16_volume("ONE")), primary(fat16_volume("TWO")),
                                                 logical(fat16_volume("FIVE")), logical(fat32_volume("SIX"), 0x0C)});
  // A choice is its kind, a partition number and a byte offset; the field that its kind does not
  // use is 0. Partitions 5 and 6 are chosen once by number and once by the offset where they
  // start, and both must give the same volume.
  const struct {
    DiskChoice choice;
    std::string label;
  } cases[] = {
      {{DiskChoice::Kind::one_partition, 1, 0}, "ONE"},
      {{DiskChoice::Kind::one_partition, 2, 0}, "TWO"},
      {{DiskChoice::Kind::one_partition, 5, 0}, "FIVE"},
      {{DiskChoice::Kind::one_partition, 6, 0}, "SIX"},
      {{DiskChoice::Kind::at_offset, 0, disk.starts[2] * 512}, "FIVE"},
      {{DiskChoice::Kind::at_offset, 0, disk.starts[3] * 512}, "SIX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A: takes the floppy path and D: the hard disk path; the label must be the same on both.
    for (const char letter : {'A', 'D'}) {
      const DiskMount mount =
          mount_disk(*machine, letter, std::make_shared<MemoryStore>(disk.bytes), c.choice);
      ASSERT_TRUE(mount.mounted) << mount.error;
      ASSERT_EQ(mount.drives.size(), 1u);
      // Choosing one part means the others are not reported as left without a letter.
      EXPECT_EQ(mount.notes.size(), 0u);
      const auto entries = dos_listing(std::string(1, letter) + ":\\*.*");
      ASSERT_FALSE(entries.empty());
      EXPECT_EQ(entries.front().name, c.label);
    }
    EXPECT_EQ(machine->dos.drive('E'), nullptr) << "no other partition is lettered";
    // Even with one partition chosen on D:, the hard disk is still the whole image, partition
    // table and all.
    expect_whole_disk_as_first_hard_disk(disk);
  }
  // On a floppy letter the chosen part is the floppy disk itself.
  Sector boot{};
  // The last case put SIX on A:, so drive 0 starts with the sector at starts[3] and not with the
  // partition table.
  ASSERT_EQ(machine->disk.disk(0)->read_sector(0, boot), DISK_OK);
  EXPECT_TRUE(std::equal(boot.begin(), boot.end(), disk.bytes.begin() + static_cast<std::ptrdiff_t>(disk.starts[3] * 512)));

  // Number 3 lies between the primaries 1 and 2 and the logical drives from 5. A number that leads
  // to no partition refuses the mount, and the error lists the numbers that exist.
  const DiskMount missing = mount_disk(*machine, 'D', std::make_shared<MemoryStore>(disk.bytes),
                                       {DiskChoice::Kind::one_partition, 3, 0});
  EXPECT_FALSE(missing.mounted);
  EXPECT_EQ(missing.error, "the disk has no partition 3 (it has 1, 2, 5 and 6)");
  // An offset one sector past the end still mounts, unlike a missing partition number: the drive
  // gets its letter with a note that nothing can be read there.
  const DiskMount beyond = mount_disk(*machine, 'D', std::make_shared<MemoryStore>(disk.bytes),
                                      {DiskChoice::Kind::at_offset, 0, disk.bytes.size() + 512});
  ASSERT_TRUE(beyond.mounted);
  EXPECT_EQ(note_texts(beyond),
            std::vector<std::string>{"D no file system that can be read (the file system would start beyond the end "
                                     "of the image); only its boot sectors can be examined"});
}

// A chain of link sectors that goes wrong: what it gave until then is
// lettered, with one line that says where it went wrong.
TEST_F(DiskPartitionsTest, ChainsThatLoopOrLeadNowhereAreBounded) {
  const std::vector<PartitionPiece> pieces = {primary(fat16_volume("ONE")), logical(fat16_volume("FIVE")),
                                              logical(fat16_volume("SIX")), primary(fat16_volume("TWO"))};
  const PartitionedDisk whole = partitioned_disk(pieces);
  // A link is stored relative to the start of the extended partition, so the disk sector is
  // converted before it goes into set_next_link. The notes give sectors counted from the start of
  // the disk.
  const uint64_t first_link = whole.links[0] - whole.extended_start;
  const struct {
    const char* what;
    // Changes one thing on a copy of the whole disk. Turning the second link back loses nothing,
    // as FIVE and SIX are already found by then; breaking the first link's pointer, or the second
    // link itself, loses SIX. TWO is in the main table and so does not depend on the chain.
    std::function<void(PartitionedDisk&)> damage;
    std::map<char, std::string> labels;
    std::string note;
  } cases[] = {
      {"back to its first link", [&](PartitionedDisk& d) { d.set_next_link(1, first_link); },
       {{'C', "ONE"}, {'D', "FIVE"}, {'E', "SIX"}, {'F', "TWO"}},
       "the chain of the extended partition comes back to sector " + std::to_string(whole.links[0]) +
           "; it is followed no further"},
      {"to itself", [&](PartitionedDisk& d) { d.set_next_link(0, first_link); },
       {{'C', "ONE"}, {'D', "FIVE"}, {'E', "TWO"}},
       "the chain of the extended partition comes back to sector " + std::to_string(whole.links[0]) +
           "; it is followed no further"},
      {"past the extended partition", [&](PartitionedDisk& d) { d.set_next_link(0, whole.extended_sectors); },
       {{'C', "ONE"}, {'D', "FIVE"}, {'E', "TWO"}},
       "the chain of the extended partition leads to sector " +
           std::to_string(whole.extended_start + whole.extended_sectors) +
           ", outside the extended partition; it is followed no further"},
      {"past the image", [&](PartitionedDisk& d) { d.bytes.resize(whole.links[1] * 512); },
       {{'C', "ONE"}, {'D', "FIVE"}},
       "the chain of the extended partition leads to sector " + std::to_string(whole.links[1]) +
           ", past the end of the image; it is followed no further"},
      {"to a sector without a partition table", [&](PartitionedDisk& d) { d.bytes[whole.links[1] * 512 + 511] = 0; },
       {{'C', "ONE"}, {'D', "FIVE"}, {'E', "TWO"}},
       "the chain of the extended partition leads to sector " + std::to_string(whole.links[1]) +
           ", which holds no partition table; it is followed no further"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (char letter = 'D'; letter < 'Z'; ++letter) machine->dos.unmount(letter);
    // A fresh copy for each case, so that damage does not add up.
    PartitionedDisk disk = whole;
    c.damage(disk);
    const DiskMount mount = mount_every('C', disk);
    ASSERT_TRUE(mount.mounted) << mount.error;
    // The chain's note comes first. Others may follow it, so the number of notes is not checked;
    // at() throws if there is none, which fails the test.
    EXPECT_EQ(note_texts(mount).at(0), "- " + c.note);
    std::map<char, std::string> shown = labels();
    // Cutting the image at the second link also cuts off TWO, whose partition entry remains. Such
    // a drive may have a letter but shows no label, so drives with an empty label are left out of
    // the comparison.
    std::erase_if(shown, [](const auto& drive) { return drive.second.empty(); });
    EXPECT_EQ(shown, c.labels);
  }
}

TEST_F(DiskPartitionsTest, AtMost24LogicalDrivesEachLinkReadOnce) {
  std::vector<PartitionPiece> pieces = {primary(fat16_volume("ONE"))};
  // Thirty drives are six more than the limit. Their content does not matter because the partition
  // list is read without mounting anything, so one zero sector each keeps the image small.
  for (int i = 0; i < 30; ++i) pieces.push_back(logical(std::vector<uint8_t>(512, 0), 0x83));
  const PartitionedDisk disk = partitioned_disk(pieces);

  // A store that counts the reads of each sector.
  class CountingStore : public MemoryStore {
   public:
    using MemoryStore::MemoryStore;
    bool read(uint64_t offset, std::span<uint8_t> into) const override {
      // Counts a read under the sector where it starts, so one that spans several sectors adds to
      // the first of them alone.
      ++reads[offset / 512];
      return MemoryStore::read(offset, into);
    }
    // Mutable because read is const in the interface and still has to count.
    mutable std::map<uint64_t, int> reads;
  };
  const CountingStore counted(disk.bytes);
  const PartitionList list = read_partitions(counted);
  // One primary and 24 logical drives make 25 entries, and the last is number 4 + 24 = 28.
  ASSERT_EQ(list.partitions.size(), 1u + MOST_LOGICAL_DRIVES);
  EXPECT_EQ(list.partitions.back().number, 4 + MOST_LOGICAL_DRIVES);
  EXPECT_EQ(list.problems, std::vector<std::string>{"the extended partition holds more than 24 logical drives; those "
                                                    "after the 24th are left out"});
  for (size_t i = 0; i < disk.links.size(); ++i) {
    // Links 0 to 23 are read once each and links 24 to 29 not at all, so the limit stops the
    // reading and not just the listing. A sector that was not read is missing from the map, and
    // indexing it gives 0.
    EXPECT_EQ(counted.reads[disk.links[i]], i < 24 ? 1 : 0) << "link " << i;
  }
}

TEST_F(DiskPartitionsTest, ADiskWithoutAPartitionTableIsOneFileSystemOrNone) {
  // The same format as fat16_volume, but the file system starts at sector 0 with no partition
  // table before it.
  FatBuilder whole({.total_sectors = 8192, .sectors_per_cluster = 1, .root_entries = 512, .media = 0xF8,
                    .sectors_per_track = 63, .heads = 16});
  whole.set_label("WHOLE");
  store = std::make_shared<MemoryStore>(whole.volume());
  const DiskMount mount = mount_disk(*machine, 'D', store);
  ASSERT_TRUE(mount.mounted);
  // 0 stands for no partition table here, and the drive's partition number is 0 for the same
  // reason.
  EXPECT_EQ(mount.partitions, 0u);
  ASSERT_EQ(mount.drives.size(), 1u);
  EXPECT_EQ(mount.drives[0].partition, 0);
  EXPECT_EQ(mount.drives[0].file_system, "FAT16");

  // Asking for partition 1 does not fall back to the file system that fills the disk; the mount
  // fails and says why.
  const DiskMount chosen = mount_disk(*machine, 'E', store, {DiskChoice::Kind::one_partition, 1, 0});
  EXPECT_FALSE(chosen.mounted);
  EXPECT_EQ(chosen.error, "the disk has no partition 1 (it has no partition table)");

  // One MiB of zeros has neither a table nor a file system. It mounts all the same, so that its
  // boot sectors can be looked at, and the note tells what is missing.
  const DiskMount blank = mount_disk(*machine, 'E', std::make_shared<MemoryStore>(std::vector<uint8_t>(1 << 20)));
  ASSERT_TRUE(blank.mounted);
  EXPECT_EQ(note_texts(blank), std::vector<std::string>{"E no file system that can be read (no FAT partition); only "
                                                        "its boot sectors can be examined"});
}

}  // namespace
}  // namespace rs::test
