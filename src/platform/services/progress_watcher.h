#pragma once

#include <cstdint>
#include <string_view>

namespace rs {

// Someone who follows a long run as it works (the host's progress line):
// the walk tells each folder it enters and each file it comes to. Paths are
// DOS paths as the walk built them, valid only during the call.
class ProgressWatcher {
 public:
  virtual ~ProgressWatcher() = default;
  virtual void folder_entered(std::string_view path) = 0;
  // `examined_bytes`: the file's size when it was loaded and matched, 0 when
  // the check passed it over or could not read it.
  virtual void file_met(std::string_view path, uint32_t examined_bytes) = 0;
};

}  // namespace rs
