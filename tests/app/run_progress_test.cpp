// What the progress line names as the item being walked, over real drives:
// a host folder, a floppy image, and an archive entered in the walk.
#include "app/run_progress.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "doubles/string_printer.h"
#include "host/containers/host_container_reader.h"
#include "host/folder/make_folder_drive.h"
#include "host/images/image_drive.h"
#include "platform/key_script.h"
#include "platform/pc.h"
#include "support/disk_images.h"

namespace rs::test {
namespace {

class WalkedItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root + "/coll/a");
    write_file(root + "/coll/a/x.com", {0xC3});
    write_file(root + "/top.com", {0xC3});
    write_file(root + "/m.com", {0xC3});
    run_tool("cd " + shell_quoted(root) + " && zip -q -X coll/games.zip m.com");
    floppy = make_fat_image(images, "disk.img", 1440);
    std::string error;
    machine.dos.mount('C', make_host_folder_drive(root, false, error));
    ASSERT_EQ(error, "");
    machine.host.set_container_reader(make_container_reader([] { return FatStamp{}; }));
    ASSERT_TRUE(mount_image_file(machine, 'A', floppy.path, true).mounted);
  }

  ScriptKeys keys;
  StringPrinter printer;
  Pc machine{keys, printer};
  TempDir folder;
  TempDir images;
  const std::string root = std::filesystem::canonical(folder.path()).string();
  ToolImage floppy;
};

TEST_F(WalkedItemTest, TheImageTheOutermostArchiveOrTheFolderBelowTheRoot) {
  const struct {
    const char* path;
    std::string item;
  } cases[] = {
      {"C:\\", root},
      {"C:\\TOP.COM", root},
      {"C:\\COLL\\", root + "/coll"},
      {"C:\\COLL\\A\\", root + "/coll"},
      {"C:\\COLL\\A\\X.COM", root + "/coll"},
      {"A:\\", floppy.path},
      {"A:\\GAMES\\SETUP.EXE", floppy.path},
      {"Q:\\X.COM", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(walked_item(machine.host, c.path), c.item) << c.path;

  ASSERT_TRUE(machine.host.enter_container("C:\\COLL\\GAMES.ZIP").entered);
  EXPECT_EQ(walked_item(machine.host, "C:\\COLL\\GAMES.ZIP\\"), root + "/coll/games.zip");
  EXPECT_EQ(walked_item(machine.host, "C:\\COLL\\GAMES.ZIP\\M.COM"), root + "/coll/games.zip");
  machine.host.leave_container();
}

}  // namespace
}  // namespace rs::test
