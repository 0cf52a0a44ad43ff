// The lists of --files-from and the globs of --exclude.
#include "app/path_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/exclusions.h"
#include "support/temp_folder.h"

namespace rs::test {
namespace {

std::vector<std::string> read_all(const std::string& content, bool null_separated) {
  TempFolder folder;
  const std::string file = (folder / "list").string();
  std::ofstream(file, std::ios::binary) << content;
  std::string error;
  auto list = PathList::open(file, null_separated, error);
  EXPECT_TRUE(list) << error;
  std::vector<std::string> paths;
  for (std::string path; list && list->next(path);) paths.push_back(path);
  EXPECT_EQ(list ? list->failure() : "", "");
  return paths;
}

TEST(PathListTest, PathsComeOneAtATimeAsTheListHoldsThem) {
  using Paths = std::vector<std::string>;
  EXPECT_EQ(read_all("a\n\nb c\n./d\r\nlast", false), (Paths{"a", "b c", "./d\r", "last"}));
  EXPECT_EQ(read_all(std::string("a\nb\0\0c\0", 7), true), (Paths{"a\nb", "c"}));
  EXPECT_EQ(read_all("", false), Paths{});
  std::string error;
  EXPECT_FALSE(PathList::open("/nowhere/list", false, error));
  EXPECT_EQ(error, "--files-from /nowhere/list: the list cannot be read: No such file or directory");
}

TEST(ExclusionsTest, AGlobWithoutASlashIsANameAndAnyOtherAPath) {
  const Exclusions globs({"*.iso", "node_modules", "*/games.zip/My Games/*"});
  EXPECT_TRUE(globs.excludes("disc.iso", "/home/ann/disc.iso"));
  EXPECT_TRUE(globs.excludes("node_modules", "/src/node_modules"));
  EXPECT_FALSE(globs.excludes("node_modules.txt", "/src/node_modules.txt"));
  EXPECT_TRUE(globs.excludes("x.com", "/home/ann/games.zip/My Games/x.com"));
  EXPECT_FALSE(globs.excludes("x.com", "/home/ann/games.zip/x.com"));
  EXPECT_TRUE(globs.excludes_host_path("/src/node_modules/pkg/a.com")) << "below a folder left out";
  EXPECT_TRUE(globs.excludes_host_path("/cd/disc.iso/"));
  EXPECT_FALSE(globs.excludes_host_path("/src/app/a.com"));
  EXPECT_FALSE(Exclusions({}).excludes_host_path("/src/node_modules"));
}

}  // namespace
}  // namespace rs::test
