// A rewrite on a FAT image cut short after any one of its writes, as a crash
// or a power loss would cut it: the disk holds the old file or the new one,
// and nothing worse than clusters no file holds.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/fat/fat_drive.h"
#include "platform/fat/fat_volume.h"
#include "support/fat_builder.h"
#include "support/fat_reader.h"
#include "support/test_bytes.h"

namespace rs::test {
namespace {

// A store that keeps what reaches it up to the crash and drops every write
// after it, while telling the writer that all went well; it records the
// writes and flushes it is given.
class CrashingStore : public SectorStore {
 public:
  struct Event {
    bool flush = false;
    uint64_t offset = 0;
  };

  CrashingStore(std::vector<uint8_t> bytes, size_t writes_before_crash)
      : bytes_(std::move(bytes)), writes_before_crash_(writes_before_crash) {}

  uint64_t size() const override { return bytes_.size(); }
  bool writable() const override { return true; }
  bool read(uint64_t offset, std::span<uint8_t> into) const override {
    if (!contains(offset, into.size())) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return true;
  }
  bool write(uint64_t offset, std::span<const uint8_t> from) override {
    if (!contains(offset, from.size())) return false;
    if (writes_ < writes_before_crash_) {
      std::copy(from.begin(), from.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    ++writes_;
    events_.push_back({false, offset});
    return true;
  }
  bool flush() override {
    events_.push_back({true, 0});
    return true;
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t writes() const { return writes_; }
  const std::vector<Event>& events() const { return events_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t writes_before_crash_;
  size_t writes_ = 0;
  std::vector<Event> events_;
};

const std::vector<uint8_t> OLD_CONTENT = pattern_bytes(5000, 1);
const std::vector<uint8_t> NEW_CONTENT = pattern_bytes(7000, 2);
const std::vector<uint8_t> KEPT_CONTENT = pattern_bytes(3000, 3);

// A disk to crash on, and the order its rewrite writes in: content (D),
// each copy of the FAT (T), FAT32's FSInfo (I), the file's entry (E), each
// run of writes flushed (F) before the next begins.
struct CrashDisk {
  const char* name;
  FatFormat (*format)();
  const char* steps;
};

const CrashDisk DISKS[] = {
    {"Fat12Floppy", [] { return floppy_format(1440); }, "DFTFTFEFTFTF"},
    // FSInfo is marked unknown before the FATs change and set after.
    {"Fat32Floppy", [] { return fat32_floppy_format(); }, "DFIFTFTFIFEFIFTFTFIF"},
};

class FatCrashTest : public ::testing::TestWithParam<CrashDisk> {
 protected:
  // A floppy with the file to rewrite between others, and holes in the free
  // space so that the new content is written in pieces.
  static std::vector<uint8_t> base() {
    FatBuilder disk(GetParam().format());
    disk.add_file("KEEP.COM", KEPT_CONTENT);
    disk.add_file("TARGET.COM", OLD_CONTENT);
    for (int i = 0; i < 4; ++i) disk.add_file("GAP" + std::to_string(i), pattern_bytes(1500, 10 + i));
    disk.remove("GAP0");
    disk.remove("GAP2");
    return disk.volume();
  }

  // The rewrite of TARGET.COM over a store that crashes after so many writes.
  static std::shared_ptr<CrashingStore> rewrite(size_t writes_before_crash, FatLayout& layout) {
    auto store = std::make_shared<CrashingStore>(base(), writes_before_crash);
    std::string reason;
    const auto volume = FatVolume::mount(store, 0, store->size(), reason);
    EXPECT_TRUE(volume) << reason;
    if (!volume) return store;
    layout = volume->layout();
    const auto drive = make_fat_drive(volume);
    std::unique_ptr<DosFile> file;
    EXPECT_EQ(drive->open({"TARGET.COM"}, OpenMode::replace, file), DosError::none);
    size_t count = 0;
    EXPECT_EQ(file->write(NEW_CONTENT, count), DosError::none);
    EXPECT_EQ(file->close(), DosError::none);
    return store;
  }
};

char step_of(const FatLayout& layout, uint64_t offset) {
  const uint64_t root = layout.fat32 ? layout.data_offset + (layout.root_cluster - 2ull) * layout.cluster_bytes()
                                     : layout.root_offset;
  const uint64_t root_end = layout.fat32 ? root + layout.cluster_bytes() : layout.data_offset;
  if (offset >= root && offset < root_end) return 'E';
  if (offset >= layout.data_offset) return 'D';
  if (offset >= layout.fat_offset) return 'T';
  if (layout.fat32 && offset / layout.bytes_per_sector == layout.info_sector) return 'I';
  return 'B';
}

TEST_P(FatCrashTest, EachStepOfARewriteReachesTheDiskBeforeTheNext) {
  FatLayout layout;
  const auto store = rewrite(std::numeric_limits<size_t>::max(), layout);
  std::string steps;
  for (const auto& event : store->events()) {
    const char step = event.flush ? 'F' : step_of(layout, event.offset);
    if (steps.empty() || steps.back() != step || step == 'F') steps += step;
  }
  EXPECT_EQ(steps, GetParam().steps);
}

TEST_P(FatCrashTest, ACrashAfterAnyWriteLeavesTheOldFileOrTheNew) {
  FatLayout layout;
  const size_t writes = rewrite(std::numeric_limits<size_t>::max(), layout)->writes();
  ASSERT_GT(writes, 4u);
  for (size_t crash = 0; crash <= writes; ++crash) {
    SCOPED_TRACE("crash after write " + std::to_string(crash) + " of " + std::to_string(writes));
    const FatReader disk(rewrite(crash, layout)->bytes());
    const auto faults = disk.faults();
    EXPECT_TRUE(only_lost_clusters(faults)) << ::testing::PrintToString(faults);
    const auto target = disk.content("TARGET.COM").value_or(std::vector<uint8_t>{});
    EXPECT_TRUE(target == OLD_CONTENT || target == NEW_CONTENT) << target.size() << " bytes";
    if (crash == writes) {
      EXPECT_EQ(target, NEW_CONTENT);
      EXPECT_EQ(faults, std::vector<std::string>{});
    }
    EXPECT_EQ(disk.content("KEEP.COM"), KEPT_CONTENT);
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, FatCrashTest, ::testing::ValuesIn(DISKS),
                         [](const auto& disk) { return std::string(disk.param.name); });

}  // namespace
}  // namespace rs::test
