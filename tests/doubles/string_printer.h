#pragma once

#include <string>
#include <string_view>

#include "platform/services/printer.h"

namespace rs {

// A printer that keeps what it was sent, for tests.
class StringPrinter : public Printer {
 public:
  void write(std::string_view text) override { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace rs
