/*
 * Centres a text on a window row, with centre_offset giving the column.
 */
#include "ui/centring.h"

#include "ui/screen.h"

namespace rs {

void put_centred(int width, int row, std::string_view text) {
  window_put_text(centre_offset(width, text.size()), row, text, COLOUR_OF_WINDOW, COLOUR_OF_WINDOW);
}

}  // namespace rs
