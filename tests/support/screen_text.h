#pragma once

#include <string>
#include <string_view>

namespace rs::test {

// Reading screens captured as UTF-8 text (Video::screen_text).
// Row `row` of a captured screen.
inline std::string screen_row(const std::string& screen, int row) {
  size_t start = 0;
  for (int r = 0; r < row; ++r) start = screen.find('\n', start) + 1;
  return screen.substr(start, screen.find('\n', start) - start);
}

// `length` screen cells of a captured row from column `col`; a cell is one
// UTF-8 character of the capture.
inline std::string cells(const std::string& row, int col, int length) {
  auto cell_start = [&row](int n) {
    size_t at = 0;
    for (; n > 0 && at < row.size(); --n) {
      do ++at;
      while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80);
    }
    return at;
  };
  const size_t from = cell_start(col);
  return row.substr(from, cell_start(col + length) - from);
}

inline std::string repeat(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

inline bool shows(const std::string& screen, std::string_view text) {
  return screen.find(text) != std::string::npos;
}

}  // namespace rs::test
