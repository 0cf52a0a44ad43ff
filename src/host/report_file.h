#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/output_file.h"
#include "platform/services/report_file.h"

namespace rs {

// VIRUS.DAT on the host: a file of its own, never inside a DOS drive's image,
// opened as open_output opens files.
class HostReportFile : public ReportFile {
 public:
  // The file is emptied at its first opening, or added to when `append` is
  // set; `named`: the user gave its path. It may not lie in `protect`, the
  // places of the drives given to the program write-protected, as the
  // drive itself would refuse it. The path "-" is standard output, never
  // emptied; with `hold` (the screen is drawn where standard output goes)
  // what is written there waits for release.
  HostReportFile(std::string path, bool append, bool named, std::shared_ptr<const ProtectedPlaces> protect,
                 bool hold = false);
  ~HostReportFile() override;

  bool open() override;
  // Each write goes whole to the end of the file, while the file is locked
  // when it is added to: runs side by side keep each other's writes whole.
  bool write(std::string_view bytes) override;
  void close() override;
  // The screen is gone: what standard output was held goes out now.
  void release();

  // Why the file could not be opened, or an empty text.
  const std::string& open_failure() const { return open_failure_; }
  // One line about the first write that failed, or an empty text.
  const std::string& failure() const { return failure_; }
  // A write found that the program reading the file (a pipe) has gone.
  bool reader_gone() const { return reader_gone_; }

 private:
  void fail(const std::string& what);

  std::string path_;
  bool append_;
  bool named_;
  std::shared_ptr<const ProtectedPlaces> protect_;
  std::string open_failure_;
  int fd_ = -1;
  bool regular_ = false;
  std::string failure_;
  bool reader_gone_ = false;
  bool hold_;
  std::string held_;
};

// The report file's host path: `option` (--report; "-" stays standard
// output), or VIRUS.DAT in the folder the program was started in.
std::string report_file_path(const std::optional<std::string>& option);

}  // namespace rs
