#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/progress_line.h"
#include "platform/services/progress_watcher.h"

namespace rs {

class HostServices;

// The host item a DOS path of the walk lies in, as the progress line names
// it: the disk image of its drive, or the outermost archive or image on the
// host that holds it, or else the host folder below its drive's root that it
// lies in (the root's own folder for the root and its files). Empty when the
// path lies on no host file.
std::string walked_item(const HostServices& host, std::string_view path);

// Follows the walk for the progress line: counts what the walk tells and,
// when the line is due, shows the counts with the finds so far and the item
// being walked. At the end a live line is erased; plain lines get one more,
// with what the run came to.
class RunProgress : public ProgressWatcher {
 public:
  RunProgress(const HostServices& host, ProgressLine& line, std::function<uint64_t()> finds);

  void folder_entered(std::string_view path) override;
  void file_met(std::string_view path, uint32_t examined_bytes) override;
  void finish();

 private:
  void show_if_due(std::string_view path);

  const HostServices& host_;
  ProgressLine& line_;
  std::function<uint64_t()> finds_;
  ProgressCounts counts_;
};

}  // namespace rs
