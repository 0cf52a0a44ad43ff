#include "report/report_line.h"

#include <limits>

#include "common/options.h"
#include "common/report_streams.h"
#include "report/turn_results.h"
#include "ui/screen.h"

namespace rs {

namespace {

constexpr int RESULT_COLOUR = 14;  // yellow
constexpr size_t WHOLE_TEXT = std::numeric_limits<size_t>::max();

}  // namespace

void channel_write_args(Channel channel, std::string_view format, std::span<const FormatArg> args) {
  const ScanOptions& options = scan_options();
  if (channel == Channel::printer && options.to_printer) {
    printer_write(format_text(format, args, WHOLE_TEXT));
  } else if (channel == Channel::report_file && options.to_report) {
    report_file_write(format_text(format, args, WHOLE_TEXT));
  }
}

void report_line_args(std::string_view format, std::span<const FormatArg> args) {
  result_line_count_args(RESULT_COLOUR, format, args);
  window_printf_color_args(RESULT_COLOUR, COLOUR_OF_WINDOW, format, args);
  channel_write_args(Channel::printer, format, args);
  channel_write_args(Channel::report_file, format, args);
}

}  // namespace rs
