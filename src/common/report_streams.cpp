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

void printer_write(std::string_view text) {
  OptionsState& state = options_state();
  if (state.channels_held > 0) {
    state.held_printer += text;
  } else {
    pc().printer->write(text);
  }
}

namespace {

// A write that fails is not looked at: the window and the counters go on as
// if it had been made.
void report_file_put(std::string& held) {
  if (!held.empty() && options_state().report_file_open) static_cast<void>(pc().report_file->write(held));
  held.clear();
}

}  // namespace

void report_file_write(std::string_view text) {
  OptionsState& state = options_state();
  if (!state.report_file_open) return;
  std::string bytes = dos_text_bytes(text);
  if (state.channels_held > 0) {
    state.held_report += bytes;
  } else {
    report_file_put(bytes);
  }
}

void close_report_file() {
  OptionsState& state = options_state();
  report_file_put(state.held_report);
  if (state.report_file_open) pc().report_file->close();
  state.report_file_open = false;
}

ChannelsTogether::ChannelsTogether() { options_state().channels_held += 1; }

ChannelsTogether::~ChannelsTogether() {
  OptionsState& state = options_state();
  if (--state.channels_held > 0) return;
  if (!state.held_printer.empty()) pc().printer->write(state.held_printer);
  state.held_printer.clear();
  report_file_put(state.held_report);
}

}  // namespace rs
