#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/output_file.h"
#include "platform/services/printer.h"

namespace rs {

// The DOS printer on the host.
class HostPrinter : public Printer {
 public:
  // The run is over: output held back goes out now. Returns one line about
  // the first write that failed, or an empty text.
  virtual std::string finish() = 0;
  // A write found that the program reading the output (a pipe) has gone.
  bool reader_gone() const { return reader_gone_; }

 protected:
  bool reader_gone_ = false;
};

// --printer FILE: the file is made at the first write, as open_output opens
// files, and what it held stays in front, as pages pile up on a printer; it
// may not lie in `protect`. "-": standard output; while the screen is drawn
// on the terminal that standard output also is (hold_standard_output), the
// output waits until the terminal is given back. No option: PRN.TXT in the
// current folder.
std::unique_ptr<HostPrinter> make_host_printer(const std::optional<std::string>& option, bool hold_standard_output,
                                               std::shared_ptr<const ProtectedPlaces> protect = nullptr);

}  // namespace rs
