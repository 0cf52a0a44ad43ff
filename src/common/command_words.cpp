#include <algorithm>
#include <array>
#include <string>

#include "common/command_words.h"

#include "common/options.h"

#include "common/part_state.h"

namespace rs {

namespace {
constexpr char BLANK = ' ';
constexpr char QUOTE = '"';
constexpr std::array<std::string_view, 4> HOST_PATH_STARTS = {"./", "../", "~/", "/"};

// Only the whole word "-h" or "/h", in either case, asks for the settings.
bool is_settings_word(std::string_view word) {
  return word.size() == 2 && (word[0] == '-' || word[0] == '/') &&
         (word[1] == 'h' || word[1] == 'H');
}

void take_word(std::optional<std::string>& slot, std::string_view word) {
  if (is_settings_word(word)) scan_options().ask_settings = true;
  slot.emplace(word);
}

// A word at `at` in double quotes that hold a host path, the closing quote
// ending the word: where the word ends (after its quote), or npos. DOS names
// never hold a quote, so no word of the DOS program is read another way.
size_t quoted_host_path_end(std::string_view line, size_t at) {
  if (line[at] != QUOTE) return std::string_view::npos;
  const size_t close = line.find(QUOTE, at + 1);
  if (close == std::string_view::npos) return close;
  if (close + 1 < line.size() && line[close + 1] != BLANK) return std::string_view::npos;
  if (!starts_like_host_path(line.substr(at + 1, close - at - 1))) return std::string_view::npos;
  return close + 1;
}
}  // namespace

bool starts_like_host_path(std::string_view word) {
  return std::any_of(HOST_PATH_STARTS.begin(), HOST_PATH_STARTS.end(),
                     [word](std::string_view start) { return word.starts_with(start); });
}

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
    if (const size_t quoted_end = quoted_host_path_end(line, at); quoted_end != std::string_view::npos) {
      take_word(table.slots[slot], line.substr(at + 1, quoted_end - at - 2));
      ++slot;
      at = quoted_end;
      continue;
    }
    const size_t end = std::min(line.find(BLANK, at), line.size());
    take_word(table.slots[slot], line.substr(at, end - at));
    ++slot;
    at = end;
  }
  return slot;
}

}  // namespace rs
