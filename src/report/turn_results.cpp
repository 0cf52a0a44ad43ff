#include "report/turn_results.h"

#include "common/part_state.h"
#include "platform/pc.h"
#include "report/tallies.h"
#include "ui/screen.h"

namespace rs {

TurnResults& turn_results() { return PartState<TurnResults>::current(); }

void turn_results_reset() {
  scan_tallies().result_lines = 0;
  turn_results().kept.clear();
}

void result_line_count_args(int colour, std::string_view format, std::span<const FormatArg> args) {
  scan_tallies().result_lines += 1;
  if (!pc().keyboard.interactive) return;
  std::string text = window_text(format, args);
  if (text.ends_with('\n')) text.pop_back();
  auto& kept = turn_results().kept;
  kept.push_back({std::move(text), static_cast<uint8_t>(colour)});
  if (kept.size() > KEPT_RESULT_LINES) kept.pop_front();
}

}  // namespace rs
