#include "support/host_tree.h"

#include <fcntl.h>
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

HostTree::HostTree() : root_(folder_.path().string()) {}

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

void HostTree::drop_from_memory(const std::vector<std::string>& relative) const {
  for (const auto& name : relative) {
    const int fd = ::open(path(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    static_cast<void>(fdatasync(fd));
    static_cast<void>(posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED));
    ::close(fd);
  }
}

}  // namespace rs::test
