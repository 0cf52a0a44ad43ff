#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "common/text_format.h"

namespace rs {

// A turn with very many result lines keeps only its last ones: a million
// finds must not be held in memory for a window that shows twenty.
inline constexpr size_t KEPT_RESULT_LINES = 10'000;

// A result line as the scan window drew it, without its line end.
struct KeptResultLine {
  std::string text;
  uint8_t colour = 0;  // its foreground, or COLOUR_OF_WINDOW
};

// The result lines of the turn, for a person at a terminal to read again
// in the held scan window; a scripted run keeps none.
struct TurnResults {
  std::deque<KeptResultLine> kept;
};

TurnResults& turn_results();

// A new turn: no result lines yet.
void turn_results_reset();

// One more result line in the scan window, drawn there in `colour` from this
// format and its arguments: counted in ScanTallies::result_lines, and kept
// when a person is at the terminal.
void result_line_count_args(int colour, std::string_view format, std::span<const FormatArg> args);

template <typename... Args>
void result_line_count(int colour, std::string_view format_string, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  result_line_count_args(colour, format_string, list);
}

}  // namespace rs
