#include "ui/text_buffer.h"

#include "platform/pc.h"
#include "ui/screen.h"

namespace rs {

namespace {

// Byte offset of the cell in the page, or -1 when it lies outside.
int cell_offset(int col, int row) {
  const long offset = (static_cast<long>(row) * ui_state().screen.columns + col) * 2;
  return offset >= 0 && offset + 1 < VIDEO_BUFFER_BYTES ? static_cast<int>(offset) : -1;
}

}  // namespace

Cell cell_read(int col, int row) {
  const int offset = cell_offset(col, row);
  if (offset < 0) return Cell{};
  const auto buffer = pc().video.buffer();
  return Cell{buffer[offset], buffer[offset + 1]};
}

void cell_write(int col, int row, Cell cell) {
  const int offset = cell_offset(col, row);
  if (offset < 0) return;
  const auto buffer = pc().video.buffer();
  buffer[offset] = cell.character;
  buffer[offset + 1] = cell.attribute;
}

}  // namespace rs
