#include "ui/caption_while.h"

namespace rs {

namespace {

int bottom_row(const Window& window) { return window.top + window.height - 1; }

}  // namespace

CaptionWhile::CaptionWhile(std::string_view text, bool shown) {
  if (!shown || !current_window()) return;
  window_ = current_window();
  cursor_col_ = window_->cursor_col;
  cursor_row_ = window_->cursor_row;
  for (int col = 0; col < window_->width; ++col) saved_.push_back(cell_read(window_->left + col, bottom_row(*window_)));
  window_caption(text);
}

CaptionWhile::~CaptionWhile() {
  if (!window_) return;
  for (size_t col = 0; col < saved_.size(); ++col) {
    cell_write(window_->left + static_cast<int>(col), bottom_row(*window_), saved_[col]);
  }
  window_->cursor_col = cursor_col_;
  window_->cursor_row = cursor_row_;
}

}  // namespace rs
