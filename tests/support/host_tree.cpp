#include "support/host_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace rs::test {

namespace fs = std::filesystem;

HostTree::HostTree() {
  std::string pattern = (fs::temp_directory_path() / "retroscan-XXXXXX").string();
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temporary folder";
  root_ = pattern;
}

HostTree::~HostTree() {
  std::error_code error;
  // Folders made read-only by a test must give up their entries.
  for (auto it = fs::recursive_directory_iterator(root_, error); !error && it != fs::end(it); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(root_, error);
}

std::string HostTree::path(std::string_view relative) const {
  return relative.empty() ? root_ : root_ + "/" + std::string(relative);
}

void HostTree::write(std::string_view relative, const std::vector<uint8_t>& content, mode_t mode) const {
  const std::string file = path(relative);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << file;
  }
  ASSERT_EQ(chmod(file.c_str(), mode), 0) << file;
}

void HostTree::folder(std::string_view relative, mode_t mode) const {
  const std::string dir = path(relative);
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
  ASSERT_EQ(chmod(dir.c_str(), mode), 0) << dir;
}

void HostTree::link(std::string_view relative, std::string_view target) const {
  ASSERT_EQ(symlink(std::string(target).c_str(), path(relative).c_str()), 0) << relative;
}

std::vector<uint8_t> HostTree::read(std::string_view relative) const {
  std::ifstream in(path(relative), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t HostTree::mode(std::string_view relative) const {
  struct stat st {};
  if (lstat(path(relative).c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

bool HostTree::exists(std::string_view relative) const {
  struct stat st {};
  return lstat(path(relative).c_str(), &st) == 0;
}

std::vector<std::string> HostTree::names(std::string_view relative) const {
  std::vector<std::string> result;
  for (const auto& entry : fs::directory_iterator(path(relative))) result.push_back(entry.path().filename());
  std::sort(result.begin(), result.end());
  return result;
}

}  // namespace rs::test
