#include "ui/screen.h"

namespace rs {

// Base colour 0..7 to the attribute value the display shows; a monochrome
// display has only black (0) and white (7).
const std::array<std::array<uint8_t, 8>, 2> colour_map{{
    {0, 0, 0, 0, 7, 7, 0, 7},  // monochrome
    {0, 1, 2, 3, 4, 5, 6, 7},  // colour
}};

// Top-left, top-right, bottom-left, bottom-right, vertical, horizontal.
const std::array<std::array<uint8_t, 6>, 4> frame_chars{{
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4},  // single
    {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4},  // double sides
    {0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xCD},  // double top and bottom
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD},  // double
}};

// The characters that open and close a caption on the bottom frame line.
const std::array<std::array<uint8_t, 2>, 4> caption_ends{{
    {0xB4, 0xC3},  // single
    {0xB6, 0xC7},  // double sides
    {0xB5, 0xC6},  // double top and bottom
    {0xB9, 0xCC},  // double
}};

}  // namespace rs
