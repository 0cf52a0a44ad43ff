#include <algorithm>
#include <string>

#include "common/command_words.h"

#include "common/options.h"

#include "common/part_state.h"

namespace rs {

namespace {
constexpr char BLANK = ' ';

// Only the whole word "-h" or "/h", in either case, asks for the settings.
bool is_settings_word(std::string_view word) {
  return word.size() == 2 && (word[0] == '-' || word[0] == '/') &&
         (word[1] == 'h' || word[1] == 'H');
}

void take_word(std::optional<std::string>& slot, std::string_view word) {
  if (is_settings_word(word)) scan_options().ask_settings = true;
  slot.emplace(word);
}
}  // namespace

OptionsState& options_state() { return PartState<OptionsState>::current(); }

int copy_command_words(int count, const char* const* words) {
  CommandWords& table = command_words();
  table.slots.fill(std::nullopt);
  int filled = 0;
  for (; filled < count && filled < COMMAND_WORD_SLOTS; ++filled) {
    take_word(table.slots[filled], words[filled]);
  }
  table.word_count = filled;
  return filled;
}

int split_typed_line() {
  CommandWords& table = command_words();
  const auto& buffer = options_state().typed_line;
  std::string_view line(buffer.data(), buffer.size());
  line = line.substr(0, line.find('\0'));
  for (int i = 1; i < COMMAND_WORD_SLOTS; ++i) table.slots[i].reset();
  int slot = 1;
  size_t at = 0;
  while (slot < COMMAND_WORD_SLOTS) {
    at = line.find_first_not_of(BLANK, at);
    if (at == std::string_view::npos) break;
    const size_t end = std::min(line.find(BLANK, at), line.size());
    take_word(table.slots[slot], line.substr(at, end - at));
    ++slot;
    at = end;
  }
  return slot;
}

}  // namespace rs
