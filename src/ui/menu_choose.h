#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace rs {

// The choice routine: items laid out column-major in the current window, 15
// cells apart; returns the index chosen, or -1 for Esc.
int menu_choose(int x, int y, std::span<const std::string_view> items, int count, int columns,
                int rows, int step, int initial, int fg, int sel_fg, int sel_bg, int hot_colour);

}  // namespace rs
