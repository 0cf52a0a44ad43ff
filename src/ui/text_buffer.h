#pragma once

#include <cstdint>

namespace rs {

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
};

// Cells of display page 0 of the text buffer, by screen column and row, at
// byte offset (row x columns + col) x 2 as the program writes them directly:
// a column past the right edge lands on the next row. A cell outside the page
// is not on the screen: a write there is dropped and a read gives a blank.
Cell cell_read(int col, int row);
void cell_write(int col, int row, Cell cell);

}  // namespace rs
