#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/screen.h"
#include "ui/text_buffer.h"

namespace rs {

// A caption on the bottom frame line of the current window for as long as
// this stands; the line, and the window's place for its next text, are put
// back as they were when it goes. Made with shown false it leaves the screen
// alone.
class CaptionWhile {
 public:
  CaptionWhile(std::string_view text, bool shown);
  ~CaptionWhile();
  CaptionWhile(const CaptionWhile&) = delete;
  CaptionWhile& operator=(const CaptionWhile&) = delete;

 private:
  Window* window_ = nullptr;
  int16_t cursor_col_ = 0;
  int16_t cursor_row_ = 0;
  std::vector<Cell> saved_;
};

}  // namespace rs
