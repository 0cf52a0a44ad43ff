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

}  // namespace rs
