#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "doubles/recording_store.h"
#include "host/images/image_file.h"
#include "platform/fat/disk_mount.h"
#include "platform/fat/fat_volume.h"
#include "support/tool_image_fixture.h"

// Image files that mkfs.fat and the mtools make, read through a store that
// records what the FAT drive reads and which bytes it says it will read
// next: the hints reach ahead of the loads without changing a byte of them,
// and a large volume mounts without its whole table being read.
namespace rs::test {
namespace {

class ImageReadAheadTest : public ToolImageTest {
 protected:
  // Mounts the image on C: through a recording store over the image file.
  void mount_recorded(const ToolImage& image) {
    std::string error;
    auto file = ImageFile::open(image.path, true, error);
    ASSERT_TRUE(file) << error;
    store = std::make_shared<RecordingStore>(file);
    std::string note;
    ASSERT_TRUE(mount_disk_store(*machine, 'C', store, note)) << note;
  }

  // The bytes of the hints given before event `before`, merged.
  std::map<uint64_t, uint64_t> hinted_before(size_t before) const {
    std::map<uint64_t, uint64_t> runs;  // first byte to the byte after
    for (size_t i = 0; i < before; ++i) {
      const auto& event = store->events()[i];
      if (!event.hint) continue;
      uint64_t from = event.offset;
      uint64_t to = event.offset + event.length;
      auto it = runs.upper_bound(from);
      if (it != runs.begin() && std::prev(it)->second >= from) --it;
      while (it != runs.end() && it->first <= to) {
        from = std::min(from, it->first);
        to = std::max(to, it->second);
        it = runs.erase(it);
      }
      runs[from] = to;
    }
    return runs;
  }

  // Every read from event `from` on lies in bytes hinted before it.
  void expect_reads_hinted(size_t from, const std::string& name) const {
    for (size_t i = from; i < store->events().size(); ++i) {
      const auto& event = store->events()[i];
      if (event.hint) continue;
      const auto runs = hinted_before(i);
      auto it = runs.upper_bound(event.offset);
      const bool covered = it != runs.begin() && std::prev(it)->second >= event.offset + event.length;
      EXPECT_TRUE(covered) << name << ": " << event.length << " bytes at " << event.offset << " read unhinted";
    }
  }

  std::shared_ptr<RecordingStore> store;
};

// Sizes around the cluster and the head a hint covers, with empty files.
constexpr uint32_t SIZES[] = {0, 1, 511, 512, 513, 2048, 4000, 16383, 16384, 16385, 40000, 100000};

std::vector<uint8_t> content_of(int folder, int file) {
  const uint32_t size = SIZES[(folder * 7 + file) % std::size(SIZES)];
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + file * 7 + folder);
  return bytes;
}

// Two folders of 150 files each, a third of them written into the holes
// that deleted files left, so that their chains are broken into pieces:
// every file reads as the tools wrote it, the first chunk of each was hinted
// before it was read, and each file's head was hinted exactly once.
TEST_F(ImageReadAheadTest, HintsReachAheadOfEveryLoadAndChangeNoByte) {
  constexpr int FOLDERS = 2;
  constexpr int FILES = 150;
  const ToolImage image = make_fat_image(temp, "disk.img", 16384, "-F 16 -s 1");
  const std::string tree = temp.file("tree");
  std::map<std::string, std::vector<uint8_t>> files;
  for (int d = 0; d < FOLDERS; ++d) {
    const std::string folder = "DIR" + std::to_string(d);
    std::filesystem::create_directories(tree + "/" + folder);
    run_tool("mmd " + image.option() + " ::/" + folder);
    for (int f = 0; f < FILES; ++f) {
      const std::string name = folder + "/F" + std::to_string(f) + ".BIN";
      files[name] = content_of(d, f);
      write_file(tree + "/" + name, files[name]);
    }
    // Every third file goes in after the others, into the holes of files
    // written first and deleted.
    for (int f = 0; f < FILES; ++f) {
      if (f % 3 == 2) continue;
      run_tool("mcopy " + image.option() + " " + shell_quoted(tree + "/" + folder + "/F" + std::to_string(f) + ".BIN") +
               " ::/" + folder + "/");
      if (f % 3 == 1) {
        write_file(tree + "/filler", std::vector<uint8_t>(1500, 0xEE));
        run_tool("mcopy " + image.option() + " " + shell_quoted(tree + "/filler") + " ::/" + folder + "/FILL" +
                 std::to_string(f));
      }
    }
    run_tool("mdel " + image.option() + " '::/" + folder + "/FILL*'");
    for (int f = 2; f < FILES; f += 3) {
      run_tool("mcopy " + image.option() + " " + shell_quoted(tree + "/" + folder + "/F" + std::to_string(f) + ".BIN") +
               " ::/" + folder + "/");
    }
  }
  mount_recorded(image);

  uint64_t heads = 0;
  size_t read_whole = 0;
  for (int d = 0; d < FOLDERS; ++d) {
    const std::string folder = "DIR" + std::to_string(d);
    std::vector<std::string> names;
    for (const DirEntry& entry : dos_listing("C:\\" + folder + "\\*.*")) {
      if (!(entry.attributes & ATTR_DIRECTORY)) names.push_back(entry.name);
    }
    ASSERT_EQ(names.size(), static_cast<size_t>(FILES));
    for (const std::string& name : names) {
      const std::string key = folder + "/" + name;
      ASSERT_TRUE(files.contains(key)) << key;
      const std::vector<uint8_t>& expected = files[key];
      heads += std::min<uint64_t>(expected.size(), FatVolume::READ_AHEAD_HEAD_BYTES);
      uint16_t handle = 0;
      ASSERT_EQ(machine->dos.open("C:\\" + folder + "\\" + name, OpenMode::read, handle), DosError::none);
      std::vector<uint8_t> content;
      std::vector<uint8_t> block(FatVolume::READ_AHEAD_HEAD_BYTES);
      for (bool first = true;; first = false) {
        const size_t mark = store->events().size();
        size_t count = 0;
        ASSERT_EQ(machine->dos.read(handle, block, count), DosError::none);
        if (first) expect_reads_hinted(mark, key);
        content.insert(content.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count));
        if (count < block.size()) break;
      }
      ASSERT_EQ(machine->dos.close(handle), DosError::none);
      EXPECT_EQ(content, expected) << key;
      read_whole += content == expected;
    }
  }
  EXPECT_EQ(read_whole, files.size());
  uint64_t hinted = 0;
  for (const auto& event : store->events()) hinted += event.hint ? event.length : 0;
  EXPECT_EQ(hinted, heads) << "each file's head hinted once";
}

// A FAT32 volume of 16 GiB, nearly empty, whose tables take 16 MiB each:
// listing it and reading its files reads a few pieces of the table; the
// first change reads the rest for the free count, and what it leaves, the
// FSInfo sector's free count among it, is what fsck.fat finds.
TEST_F(ImageReadAheadTest, ALargeVolumeMountsWithoutReadingItsWholeTable) {
  const ToolImage image = make_fat_image(temp, "large.img", 16 * 1024 * 1024, "-F 32 -s 8");
  write_file(temp.file("ONE.COM"), pattern_bytes(70000, 1));
  write_file(temp.file("TWO.COM"), pattern_bytes(3000, 2));
  run_tool("mcopy " + image.option() + " " + shell_quoted(temp.file("ONE.COM")) + " " +
           shell_quoted(temp.file("TWO.COM")) + " ::/");
  mount_recorded(image);
  const auto listing = dos_listing("C:\\*.*");
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(dos_content("C:\\ONE.COM"), pattern_bytes(70000, 1));
  EXPECT_EQ(dos_content("C:\\TWO.COM"), pattern_bytes(3000, 2));
  const uint64_t table_bytes = 4ull * (16ull * 1024 * 1024 * 1024 / 4096);
  const uint64_t walked = store->bytes_read();
  EXPECT_LT(walked, 70000 + 3000 + 256 * 1024) << "the files, their folder and a few pieces of the table";

  ASSERT_EQ(dos_write("C:\\THREE.COM", OpenMode::create, pattern_bytes(50000, 3)), DosError::none);
  EXPECT_GT(store->bytes_read(), walked + table_bytes * 9 / 10) << "the free count read the table";
  EXPECT_EQ(dos_content("C:\\THREE.COM"), pattern_bytes(50000, 3));
  std::string report;
  EXPECT_TRUE(tool_check(temp, image, report)) << report;
  EXPECT_EQ(report.find("Free cluster summary"), std::string::npos) << report;
}

}  // namespace
}  // namespace rs::test
