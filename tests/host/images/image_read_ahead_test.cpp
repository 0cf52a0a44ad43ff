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
    ASSERT_TRUE(mount_disk_store(*machine, 'C', store, note, nullptr, image.path)) << note;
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

// How the files of a folder lie on the disk against the order it lists them in.
enum class Placing {
  as_listed,  // written one after another in that order
  reversed,   // written last to first, then moved into the folder first to last
  in_holes,   // a third written last, into the holes deleted files left, in pieces
};

// A folder of 150 files (more than two batches of hints) read as the walk
// reads it: every file reads as the tools wrote it, whatever the hints; the
// host's own read-ahead is left to files that follow each other forward,
// and a head that lies elsewhere is hinted before it is read, and once.
TEST_F(ImageReadAheadTest, HintsReachAheadOfTheLoadsAndChangeNoByte) {
  constexpr int FILES = 150;
  const struct {
    const char* what;
    Placing placing;
  } cases[] = {
      {"written in the order listed", Placing::as_listed},
      {"written last to first", Placing::reversed},
      {"written into holes", Placing::in_holes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    const ToolImage image = make_fat_image(dir, "disk.img", 16384, "-F 16 -s 1");
    std::vector<std::vector<uint8_t>> files;
    for (int f = 0; f < FILES; ++f) {
      files.push_back(content_of(static_cast<int>(c.placing), f));
      write_file(dir.file("F" + std::to_string(f) + ".BIN"), files.back());
    }
    write_file(dir.file("FILL"), std::vector<uint8_t>(1500, 0xEE));
    const auto copy = [&](const std::string& name, const std::string& to) {
      run_tool("mcopy " + image.option() + " " + shell_quoted(dir.file(name)) + " ::/" + to);
    };
    const auto name_of = [](int f) { return "F" + std::to_string(f) + ".BIN"; };
    run_tool("mmd " + image.option() + " ::/DIR ::/STAGE");
    for (int f = 0; f < FILES; ++f) {
      if (c.placing == Placing::as_listed) copy(name_of(f), "DIR/");
      if (c.placing == Placing::reversed) copy(name_of(FILES - 1 - f), "STAGE/");
      if (c.placing == Placing::in_holes && f % 3 != 2) {
        copy(name_of(f), "DIR/");
        if (f % 3 == 1) copy("FILL", "STAGE/FILL" + std::to_string(f));
      }
    }
    for (int f = 0; f < FILES; ++f) {
      if (c.placing == Placing::reversed) {
        run_tool("mmove " + image.option() + " ::/STAGE/" + name_of(f) + " ::/DIR/");
      }
      if (c.placing == Placing::in_holes && f % 3 == 1) {
        run_tool("mdel " + image.option() + " ::/STAGE/FILL" + std::to_string(f));
      }
    }
    for (int f = 2; c.placing == Placing::in_holes && f < FILES; f += 3) copy(name_of(f), "DIR/");
    mount_recorded(image);

    uint64_t heads = 0;
    size_t same = 0;
    for (const DirEntry& entry : dos_listing("C:\\DIR\\*.*")) {
      if (entry.attributes & ATTR_DIRECTORY) continue;
      const int f = std::stoi(entry.name.substr(1));
      ASSERT_LT(f, FILES) << entry.name;
      heads += std::min<uint64_t>(files[f].size(), FatVolume::READ_AHEAD_HEAD_BYTES);
      uint16_t handle = 0;
      ASSERT_EQ(machine->dos.open("C:\\DIR\\" + entry.name, OpenMode::read, handle), DosError::none);
      std::vector<uint8_t> content;
      std::vector<uint8_t> block(FatVolume::READ_AHEAD_HEAD_BYTES);
      for (bool first = true;; first = false) {
        const size_t mark = store->events().size();
        size_t count = 0;
        ASSERT_EQ(machine->dos.read(handle, block, count), DosError::none);
        if (first && c.placing == Placing::reversed) expect_reads_hinted(mark, entry.name);
        content.insert(content.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count));
        if (count < block.size()) break;
      }
      ASSERT_EQ(machine->dos.close(handle), DosError::none);
      EXPECT_EQ(content, files[f]) << entry.name;
      same += content == files[f];
    }
    EXPECT_EQ(same, static_cast<size_t>(FILES));
    uint64_t hinted = 0;
    for (const auto& event : store->events()) hinted += event.hint ? event.length : 0;
    if (c.placing == Placing::as_listed) {
      EXPECT_EQ(hinted, 0u) << "each head follows the one before";
    }
    if (c.placing == Placing::reversed) {
      EXPECT_EQ(hinted, heads) << "each head lies before the one before";
    }
    if (c.placing == Placing::in_holes) {
      EXPECT_GT(hinted, 0u);
      EXPECT_LT(hinted, heads);
    }
  }
}

// A FAT32 volume of 16 GiB, nearly empty, whose tables take 16 MiB each:
// asking whether it may be written, listing it and reading its files read a
// few pieces of the table; the
// first change reads the rest for the free count, and what it leaves, the
// FSInfo sector's free count among it, is what fsck.fat finds.
TEST_F(ImageReadAheadTest, ALargeVolumeMountsWithoutReadingItsWholeTable) {
  const ToolImage image = make_fat_image(temp, "large.img", 16 * 1024 * 1024, "-F 32 -s 8");
  write_file(temp.file("ONE.COM"), pattern_bytes(70000, 1));
  write_file(temp.file("TWO.COM"), pattern_bytes(3000, 2));
  run_tool("mcopy " + image.option() + " " + shell_quoted(temp.file("ONE.COM")) + " " +
           shell_quoted(temp.file("TWO.COM")) + " ::/");
  mount_recorded(image);
  const auto place = machine->dos.drive('C')->host_place({});
  ASSERT_TRUE(place);
  EXPECT_FALSE(place->read_only) << "the image holds the whole table: no need to read it to know";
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
