#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/services/printer.h"

namespace rs {

// The DOS printer on the host.
class HostPrinter : public Printer {
 public:
  // The run is over: output held back goes out now. Returns one line about
  // the first write that failed, or an empty text.
  virtual std::string finish() = 0;
};

// --printer FILE: the file is made at the first write and what it held stays
// in front, as pages pile up on a printer. "-": standard output; while the
// screen is drawn on the terminal that standard output also is
// (hold_standard_output), the output waits until the terminal is given back.
// No option: PRN.TXT in the current folder.
std::unique_ptr<HostPrinter> make_host_printer(const std::optional<std::string>& option,
                                               bool hold_standard_output);

}  // namespace rs
