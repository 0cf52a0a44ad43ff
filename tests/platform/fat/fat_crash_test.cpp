// A rewrite on a FAT image cut short after any one of its writes, as a crash
// or a power loss would cut it: the disk holds the old file or the new one,
// and nothing worse than clusters no file holds.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fat/fat_drive.h"
#include "platform/fat/fat_volume.h"
#include "support/disk_images.h"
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

class FatCrashTest : public ::testing::Test {
 protected:
  // A floppy with the file to rewrite between others, and holes in the free
  // space so that the new content is written in pieces.
  static void SetUpTestSuite() {
    TempDir dir;
    const ToolImage disk = make_fat_image(dir, "base.img", 1440);
    tool_put(dir, disk, "KEEP.COM", KEPT_CONTENT);
    tool_put(dir, disk, "TARGET.COM", OLD_CONTENT);
    for (int i = 0; i < 4; ++i) tool_put(dir, disk, "GAP" + std::to_string(i), pattern_bytes(1500, 10 + i));
    run_tool("mdel " + disk.option() + " ::/GAP0 ::/GAP2");
    base() = read_file(disk.path);
  }

  static std::vector<uint8_t>& base() {
    static std::vector<uint8_t> bytes;
    return bytes;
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

  TempDir temp;
};

// Content (D), each copy of the FAT (T), the entry in the root directory (E),
// then the old clusters freed in each copy: every step flushed (F) before
// the next begins.
TEST_F(FatCrashTest, EachStepOfARewriteReachesTheDiskBeforeTheNext) {
  FatLayout layout;
  const auto store = rewrite(std::numeric_limits<size_t>::max(), layout);
  std::string steps;
  for (const auto& event : store->events()) {
    char step = 'F';
    if (!event.flush) {
      step = event.offset >= layout.data_offset   ? 'D'
             : event.offset >= layout.root_offset ? 'E'
             : event.offset >= layout.fat_offset  ? 'T'
                                                  : 'B';
    }
    if (steps.empty() || steps.back() != step || step == 'F') steps += step;
  }
  EXPECT_EQ(steps, "DFTFTFEFTFTF");
}

// fsck.fat -n finds nothing to mend, or only clusters that no file holds and
// FAT copies that differ where one of them is whole.
bool clean_but_for_lost_clusters(const std::string& report) {
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const bool allowed = line.empty() || line.starts_with("fsck.fat ") || line.starts_with("Reclaimed ") ||
                         line == "FATs differ but appear to be intact." || line == "  Using first FAT." ||
                         line == "Leaving filesystem unchanged." || line.find(" files, ") != std::string::npos;
    if (!allowed) return false;
  }
  return true;
}

TEST_F(FatCrashTest, ACrashAfterAnyWriteLeavesTheOldFileOrTheNew) {
  FatLayout layout;
  const size_t writes = rewrite(std::numeric_limits<size_t>::max(), layout)->writes();
  ASSERT_GT(writes, 4u);
  for (size_t crash = 0; crash <= writes; ++crash) {
    SCOPED_TRACE("crash after write " + std::to_string(crash) + " of " + std::to_string(writes));
    const ToolImage image{temp.file("crash" + std::to_string(crash) + ".img")};
    write_file(image.path, rewrite(crash, layout)->bytes());
    std::string report;
    tool_check(temp, image, report);
    EXPECT_TRUE(clean_but_for_lost_clusters(report)) << report;
    const auto target = tool_content(image, "TARGET.COM");
    EXPECT_TRUE(target == OLD_CONTENT || target == NEW_CONTENT) << target.size() << " bytes";
    if (crash == writes) {
      EXPECT_EQ(target, NEW_CONTENT);
    }
    EXPECT_EQ(tool_content(image, "KEEP.COM"), KEPT_CONTENT);
  }
}

}  // namespace
}  // namespace rs::test
