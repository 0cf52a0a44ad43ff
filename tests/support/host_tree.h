#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.h"

namespace rs::test {

// A folder of real host files for one test, under the temporary folder,
// removed with everything in it at the end.
class HostTree {
 public:
  HostTree();
  HostTree(const HostTree&) = delete;
  HostTree& operator=(const HostTree&) = delete;

  const std::string& root() const { return root_; }
  // The host path of a name relative to the root ("sub/file.txt").
  std::string path(std::string_view relative) const;

  void write(std::string_view relative, const std::vector<uint8_t>& content, mode_t mode = 0644) const;
  void folder(std::string_view relative, mode_t mode = 0755) const;
  void link(std::string_view relative, std::string_view target) const;
  std::vector<uint8_t> read(std::string_view relative) const;
  mode_t mode(std::string_view relative) const;
  bool exists(std::string_view relative) const;
  // The names in a folder, as the host lists them.
  std::vector<std::string> names(std::string_view relative = "") const;
  // The files' pages are written out and dropped from memory, so that the
  // disk gives them again, as it gives a collection that is scanned (a
  // folder found in memory is not read ahead).
  void drop_from_memory(const std::vector<std::string>& relative) const;

 private:
  TempFolder folder_;
  std::string root_;
};

}  // namespace rs::test
