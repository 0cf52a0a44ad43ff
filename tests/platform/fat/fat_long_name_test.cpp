// The long names that VFAT keeps in front of an 8.3 entry, read from disks
// the mtools wrote: the listing gives them beside the DOS names, and a path
// is named by them from the root.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fat/fat_entry.h"
#include "platform/pc.h"
#include "support/disk_images.h"
#include "support/image_fixture.h"

namespace rs::test {
namespace {

class FatLongNameTest : public ImageTest {
 protected:
  // A 1.44M floppy the mtools wrote these files to (names in UTF-8), mounted
  // on A:.
  void mount_written(const std::vector<std::string>& folders, const std::vector<std::string>& files) {
    std::filesystem::remove(work.file("names.img"));
    const ToolImage image = make_fat_image(work, "names.img", 1440);
    for (const auto& folder : folders) run_tool("mmd " + image.option() + " " + shell_quoted("::/" + folder));
    write_file(work.file("content"), {'x'});
    for (const auto& file : files) {
      run_tool("LC_ALL=C.UTF-8 mcopy " + image.option() + " " + shell_quoted(work.file("content")) + " " +
               shell_quoted("::/" + file));
    }
    store = mount('A', read_file(image.path));
  }

  void mount_changed(std::vector<uint8_t> disk) {
    machine->dos.unmount('A');
    store = mount('A', std::move(disk));
  }

  DosDrive& drive() { return *machine->dos.drive('A'); }

  // Each entry's DOS name and the name it holds beside it.
  std::vector<std::pair<std::string, std::string>> listed(const DosPath& folder) {
    std::vector<DirEntry> entries;
    EXPECT_EQ(drive().list(folder, entries), DosError::none);
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& entry : entries) {
      if (entry.name != "." && entry.name != "..") names.emplace_back(entry.name, entry.own_name);
    }
    return names;
  }

  TempDir work;
  std::shared_ptr<MemoryStore> store;
};

// The root of a 1.44M floppy starts at sector 19.
constexpr size_t FLOPPY_ROOT = 19 * 512;

TEST_F(FatLongNameTest, ListingGivesEachLongNameBesideItsAlias) {
  const std::string forty = "a name of forty characters, four pieces.";
  mount_written({}, {"Long Infected Name.com", "exactly13.txt", forty, "Ünïcödé ñame.txt", "PLAIN.COM", "lower.txt"});
  const auto names = listed({});
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[0], (std::pair<std::string, std::string>{"LONGIN~1.COM", "Long Infected Name.com"}));
  EXPECT_EQ(names[1], (std::pair<std::string, std::string>{"EXACTL~1.TXT", "exactly13.txt"})) << "no end mark";
  EXPECT_EQ(names[2].second, forty);
  EXPECT_EQ(names[3].second, "Ünïcödé ñame.txt");
  EXPECT_EQ(names[4], (std::pair<std::string, std::string>{"PLAIN.COM", ""})) << "no name but its own";
  EXPECT_EQ(names[5], (std::pair<std::string, std::string>{"LOWER.TXT", "lower.txt"})) << "kept as 8.3 in lower case";
}

// Characters beyond the first 65,536 are two UTF-16 units; one unit of such
// a pair alone is no character.
TEST_F(FatLongNameTest, CharactersOfTwoUnitsAreOneCharacter) {
  mount_written({}, {"Smile _.com"});
  std::vector<uint8_t> disk = store->bytes();
  ASSERT_EQ(disk[FLOPPY_ROOT], 0x41) << "one piece, the last";
  // The piece's 13 characters, in their places in the entry.
  constexpr size_t PLACES[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  const auto put = [&](const std::vector<uint16_t>& units) {
    for (size_t i = 0; i < 13; ++i) {
      const uint16_t unit = i < units.size() ? units[i] : i == units.size() ? 0 : 0xFFFF;
      disk[FLOPPY_ROOT + PLACES[i]] = static_cast<uint8_t>(unit);
      disk[FLOPPY_ROOT + PLACES[i] + 1] = static_cast<uint8_t>(unit >> 8);
    }
  };
  put({'S', 'm', 'i', 'l', 'e', ' ', 0xD83D, 0xDE00, '.', 'c', 'o', 'm'});
  mount_changed(disk);
  EXPECT_EQ(listed({})[0].second, "Smile 😀.com");
  put({'S', 'm', 'i', 'l', 'e', ' ', 0xD83D, '.', 'c', 'o', 'm'});
  mount_changed(disk);
  EXPECT_EQ(listed({})[0].second, "Smile \xEF\xBF\xBD.com");
}

TEST_F(FatLongNameTest, APathIsNamedByItsLongNamesAndItsPlaceCarriesThem) {
  mount_written({"Some Folder", "Some Folder/Deeper One"}, {"Some Folder/Deeper One/Inner File.com", "TOP.COM"});
  DosPath inner = {"SOMEFO~1", "DEEPER~1", "INNERF~1.COM"};
  EXPECT_EQ(drive().own_names(inner), (std::vector<std::string>{"Some Folder", "Deeper One", "Inner File.com"}));
  EXPECT_EQ(drive().own_names({"TOP.COM"}), (std::vector<std::string>{"TOP.COM"}));
  EXPECT_EQ(drive().own_names({"NOWHERE", "X.COM"}), (DosPath{"NOWHERE", "X.COM"})) << "a path it lacks keeps its DOS names";
}

// A piece that does not belong to the entry behind it gives no name: the
// entry is named by its 8.3 name, as DOS names it.
TEST_F(FatLongNameTest, PiecesThatDoNotMakeTheEntrysNameAreLeftAside) {
  struct Case {
    const char* name;
    size_t offset;  // into the first piece in front of the entry
    uint8_t value;
  };
  const Case cases[] = {
      {"another name's checksum", 13, 0x00},
      {"a piece deleted", 0, 0xE5},
      {"a piece out of order", 0, 0x42},
  };
  for (const auto& c : cases) {
    mount_written({}, {"Long Infected Name.com"});
    std::vector<DirEntry> entries;
    ASSERT_EQ(drive().list({}, entries), DosError::none);
    ASSERT_EQ(entries.size(), 1u);
    // The name's two pieces lie in front of its entry.
    std::vector<uint8_t> disk = store->bytes();
    ASSERT_EQ(disk[FLOPPY_ROOT + 11], 0x0F) << c.name;
    disk[FLOPPY_ROOT + DIR_ENTRY_BYTES + c.offset] = c.value;
    mount_changed(disk);
    EXPECT_EQ(listed({}), (std::vector<std::pair<std::string, std::string>>{{"LONGIN~1.COM", ""}})) << c.name;
    EXPECT_EQ(drive().own_names({"LONGIN~1.COM"}), (std::vector<std::string>{"LONGIN~1.COM"})) << c.name;
  }
}

}  // namespace
}  // namespace rs::test
