#include "app/beside_progress.h"

namespace rs {

namespace {

bool ends_line(std::string_view text) { return !text.empty() && text.back() == '\n'; }

}  // namespace

void PrinterBesideProgress::write(std::string_view text) {
  line_.hold();
  printer_.write(text);
  if (ends_line(text)) line_.release();
}

bool ReportBesideProgress::write(std::string_view bytes) {
  line_.hold();
  const bool written = report_.write(bytes);
  if (ends_line(bytes)) line_.release();
  return written;
}

}  // namespace rs
