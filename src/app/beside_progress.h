#pragma once

#include <string_view>

#include "app/progress_line.h"
#include "platform/services/printer.h"
#include "platform/services/report_file.h"

namespace rs {

// The printer or the report file on standard output, when that is the
// terminal the progress line is drawn on: the line makes way for each write
// and comes back once the output has ended its line.
class PrinterBesideProgress : public Printer {
 public:
  PrinterBesideProgress(Printer& printer, ProgressLine& line) : printer_(printer), line_(line) {}
  void write(std::string_view text) override;

 private:
  Printer& printer_;
  ProgressLine& line_;
};

class ReportBesideProgress : public ReportFile {
 public:
  ReportBesideProgress(ReportFile& report, ProgressLine& line) : report_(report), line_(line) {}
  bool open() override { return report_.open(); }
  bool write(std::string_view bytes) override;
  void close() override { report_.close(); }

 private:
  ReportFile& report_;
  ProgressLine& line_;
};

}  // namespace rs
