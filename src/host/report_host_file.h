#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/services/report_file.h"

namespace rs {

// VIRUS.DAT on the host: a file of its own, never inside a DOS drive's image.
class HostReportFile : public ReportFile {
 public:
  // The file is made or emptied at its first opening, or added to when
  // `append` is set.
  HostReportFile(std::string path, bool append);
  ~HostReportFile() override;

  bool open() override;
  bool write(std::string_view bytes) override;
  void close() override;

  // A folder given to the program as a write-protected drive: a report file
  // there is refused, as the drive itself would refuse it.
  void protect_folder(const std::string& folder) { protected_.push_back(folder); }

  // Why the file could not be opened, or an empty text.
  const std::string& open_failure() const { return open_failure_; }
  // One line about the first write that failed, or an empty text.
  const std::string& failure() const { return failure_; }

 private:
  void fail(const std::string& what);
  bool in_protected_folder() const;

  std::string path_;
  bool append_;
  std::vector<std::string> protected_;
  std::string open_failure_;
  int fd_ = -1;
  std::string failure_;
};

// The report file's host path: `option` (--report), or VIRUS.DAT in the folder
// the program was started in.
std::string report_file_path(const std::optional<std::string>& option);

}  // namespace rs
