#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace rs::test {

// Named after the test that made it, and made unique by mkdtemp, so that
// several in one test, or tests running side by side, never share one.
TempFolder::TempFolder() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "retroscan-";
  if (test) name += std::string(test->test_suite_name()) + "-" + test->name() + "-";
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  std::string pattern = (std::filesystem::temp_directory_path() / (name + "XXXXXX")).string();
  if (mkdtemp(pattern.data())) {
    path_ = pattern;
  } else {
    ADD_FAILURE() << "cannot make a temporary folder " << pattern;
  }
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code error;
  // Folders a test made read-only must give up their entries.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
       !error && it != std::filesystem::end(it); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace rs::test
