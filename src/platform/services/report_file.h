#pragma once

#include <string>
#include <string_view>

namespace rs {

// The report file VIRUS.DAT as the program's text stream reaches it: opened
// at most once a run, as "w+t" opens (created, or emptied), written, closed.
// The host keeps it outside every DOS drive, as a file of its own; tests keep
// it in a string.
class ReportFile {
 public:
  virtual ~ReportFile() = default;
  // False when the file cannot be opened.
  [[nodiscard]] virtual bool open() = 0;
  // Bytes as they go into the file, line ends already CR LF; false when not
  // all of them went.
  [[nodiscard]] virtual bool write(std::string_view bytes) = 0;
  virtual void close() = 0;
};

// The report file of a PC that the host gave none: it cannot be opened.
class NoReportFile : public ReportFile {
 public:
  bool open() override { return false; }
  bool write(std::string_view) override { return false; }
  void close() override {}
};

}  // namespace rs
