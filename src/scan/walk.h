#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/options.h"
#include "platform/dos_types.h"

namespace rs {

inline constexpr size_t PATH_BUFFER_BYTES = 100;
inline constexpr size_t DIRECTORY_PATH_LIMIT = 86;
inline constexpr size_t PENDING_DIRS_LIMIT = 300;

// A subdirectory waiting to be walked, or a container file, whose content
// is walked as a folder.
struct PendingDir {
  std::unique_ptr<char[]> name;
  bool container = false;
};

// What the walk keeps between its levels: the one find record of the
// program, and the subdirectories waiting to be walked.
struct WalkState {
  FindRecord find_record;
  std::vector<PendingDir> pending_dirs;
  // Files handed to the file check (volume labels are no files), and those
  // loaded and matched to the end, counted for the containers the walk
  // leaves.
  uint32_t files_met = 0;
  uint32_t files_examined = 0;
};

WalkState& walk_state();

void walk_paths(int count, CommandWords& words);
void scan_path(std::string_view word);
int walk_directory(std::array<char, PATH_BUFFER_BYTES>& path);
// Checks a file, and says whether it holds a container to walk.
bool check_file(const char* path, const FindRecord& record);

}  // namespace rs
