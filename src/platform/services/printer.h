#pragma once

#include <string>
#include <string_view>

namespace rs {

// The DOS printer device PRN: a byte stream.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void write(std::string_view text) = 0;
};

// A printer that keeps what it was sent, for tests.
class StringPrinter : public Printer {
 public:
  void write(std::string_view text) override { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace rs
