#include "common/report_streams.h"

#include "common/options.h"
#include "platform/dos_stream.h"
#include "platform/pc.h"

namespace rs {

bool open_report_file() {
  bool& open = options_state().report_file_open;
  // "w+t" empties the file, which happens only at the first opening.
  if (!open) open = pc().report_file->open();
  return open;
}

void printer_write(std::string_view text) { pc().printer->write(text); }

void report_file_write(std::string_view text) {
  // A write that fails is not looked at: the window and the counters go on
  // as if it had been made.
  if (options_state().report_file_open) static_cast<void>(pc().report_file->write(dos_text_bytes(text)));
}

void close_report_file() {
  bool& open = options_state().report_file_open;
  if (open) pc().report_file->close();
  open = false;
}

}  // namespace rs
