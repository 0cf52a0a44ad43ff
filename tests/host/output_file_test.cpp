// How the program opens a host file it writes, over real files, links,
// pipes and devices.
#include "host/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/disk_images.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

const std::vector<uint8_t> OLD = {'o', 'l', 'd'};

class OutputFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir.file(name); }
  TempDir dir;
};

TEST_F(OutputFileTest, WhatEachKindOfNameOpensTo) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;  // puts something at "out"
    OutputRequest request;
    bool opens;
    std::vector<uint8_t> after;  // what "out" (or the file it leads to) holds afterwards, written "new"
  };
  const std::vector<uint8_t> new_bytes = {'n', 'e', 'w'};
  const std::vector<uint8_t> old_new = {'o', 'l', 'd', 'n', 'e', 'w'};
  const auto file = [](const TempDir& t) { write_file(t.file("out"), OLD); };
  const auto link_to_file = [](const TempDir& t) {
    write_file(t.file("target"), OLD);
    fs::create_symlink(t.file("target"), t.file("out"));
  };
  const Case cases[] = {
      {"a name not there is made", [](const TempDir&) {}, {false, false, nullptr}, true, new_bytes},
      {"a file is emptied", file, {false, false, nullptr}, true, new_bytes},
      {"a file is added to", file, {false, true, nullptr}, true, old_new},
      {"a link the program chose the name of", link_to_file, {false, false, nullptr}, false, OLD},
      {"a link the user named to a file", link_to_file, {true, false, nullptr}, false, OLD},
      {"a folder", [](const TempDir& t) { fs::create_directory(t.file("out")); }, {true, false, nullptr}, false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path("out"));
    fs::remove_all(path("target"));
    c.make(dir);
    std::string why;
    UniqueFd fd = open_output(path("out"), c.request, why);
    EXPECT_EQ(static_cast<bool>(fd), c.opens) << why;
    if (fd) {
      ASSERT_EQ(write(fd.get(), new_bytes.data(), new_bytes.size()), 3);
    } else {
      EXPECT_NE(why, "");
    }
    const std::string held = fs::is_symlink(path("out")) ? path("target") : path("out");
    if (!fs::is_directory(held)) {
      EXPECT_EQ(read_file(held), c.after);
    }
  }
}

TEST_F(OutputFileTest, PipesAndDevicesOnlyWhenTheUserNamesThem) {
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", path("to-null"));
  fs::create_symlink(path("pipe"), path("to-pipe"));
  std::string why;
  EXPECT_FALSE(open_output(path("pipe"), {false, false, nullptr}, why));
  EXPECT_FALSE(open_output(path("pipe"), {true, false, nullptr}, why)) << "no reader: refused at once";
  EXPECT_EQ(why, "it is a pipe or device that no program reads");
  const UniqueFd reader(open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK));
  ASSERT_TRUE(reader);
  EXPECT_FALSE(open_output(path("pipe"), {false, true, nullptr}, why)) << "a pipe the program did not name";
  EXPECT_EQ(why, "it is not a regular file");
  for (const std::string& named : {path("pipe"), path("to-pipe"), std::string("/dev/null"), path("to-null")}) {
    UniqueFd fd = open_output(named, {true, false, nullptr}, why);
    EXPECT_TRUE(fd) << named << ": " << why;
    if (fd) {
      EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0) << named << ": writes wait as usual";
    }
  }
  EXPECT_FALSE(open_output(path("to-null"), {false, false, nullptr}, why));
}

// A write-protected drive's folder and image: nothing in them is made or
// emptied, whichever way the path leads there.
TEST_F(OutputFileTest, NothingInAProtectedPlaceChanges) {
  fs::create_directory(path("ro"));
  write_file(path("ro/kept.txt"), OLD);
  write_file(path("disk.img"), OLD);
  fs::create_symlink(path("ro"), path("to-ro"));
  ASSERT_EQ(link(path("disk.img").c_str(), path("other-name.img").c_str()), 0);
  ProtectedPlaces places;
  places.add_folder(path("ro"));
  places.add_file(path("disk.img"));
  for (const std::string& target : {path("ro/new.txt"), path("ro/kept.txt"), path("to-ro/kept.txt"),
                                    path("disk.img"), path("other-name.img")}) {
    std::string why;
    EXPECT_FALSE(open_output(target, {true, false, &places}, why)) << target;
    EXPECT_NE(why, "");
  }
  EXPECT_FALSE(fs::exists(path("ro/new.txt")));
  EXPECT_EQ(read_file(path("ro/kept.txt")), OLD);
  EXPECT_EQ(read_file(path("disk.img")), OLD);
  std::string why;
  EXPECT_TRUE(open_output(path("elsewhere.txt"), {true, false, &places}, why)) << why;
}

}  // namespace
}  // namespace rs::test
