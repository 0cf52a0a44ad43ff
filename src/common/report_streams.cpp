#include "common/report_streams.h"

#include "common/options.h"
#include "platform/pc.h"

namespace rs {

bool open_report_file() {
  auto& file = options_state().report_file;
  // A name without drive or directory: the current directory of the current
  // drive. "w+t" empties the file, which happens only at the first opening.
  if (!file) file = DosStream::open(pc().dos, REPORT_FILE_NAME, "w+t");
  return file != nullptr;
}

void printer_write(std::string_view text) { pc().printer->write(text); }

void report_file_write(std::string_view text) {
  auto& file = options_state().report_file;
  // A write that fails is not looked at: the window and the counters go on
  // as if it had been made.
  if (file) static_cast<void>(file->write(text));
}

void close_report_file() { options_state().report_file.reset(); }

}  // namespace rs
