#include "shell/message_file.h"

#include <array>
#include <string>

#include "common/message_catalogue.h"
#include "common/text_format.h"
#include "platform/pc.h"
#include "ui/file_error_window.h"

namespace rs {

namespace {
constexpr std::string_view MESSAGE_FILE = "vmsgs.txt";
}  // namespace

void find_home_dir(std::string_view program_path) {
  std::string& home = message_state().home_dir;
  home.clear();
  if (program_path.size() < 5) return;
  const size_t separator = program_path.find_last_of("\\:");
  if (separator == std::string_view::npos) return;
  // A directory too long for the home buffer cannot be named; the files are
  // then looked for in the current directory, as for a path without one.
  if (separator + 1 >= HOME_DIR_BYTES) return;
  home = program_path.substr(0, separator + 1);
}

std::unique_ptr<DosStream> open_in_home(std::string_view name, std::string_view mode) {
  const std::string& home = message_state().home_dir;
  if (home.size() + name.size() >= HOME_NAME_BYTES) return nullptr;
  return DosStream::open(pc().dos, home + std::string(name), mode);
}

void load_messages() {
  auto& state = message_state();
  auto file = open_in_home(MESSAGE_FILE, "r");
  if (!file) {
    end_with_file_error(state.home_dir, MESSAGE_FILE, "!! Can't find messages file (vmsgs.txt) !!", "Aborting...");
  }
  // Every piece of the line read is a message of its own; the catalogue keeps
  // the first MESSAGE_SLOTS of them and ignores the rest.
  std::array<char, MESSAGE_PIECE_BYTES> piece{};
  int count = 0;
  while (file->gets(piece.data(), piece.size())) {
    std::string_view text(piece.data());
    if (!text.empty() && text.front() == '*') continue;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (count < MESSAGE_SLOTS) state.messages[count].emplace(text);
    ++count;
  }
  static_cast<void>(file->close());
  state.message_count = count < MESSAGE_SLOTS ? count : MESSAGE_SLOTS;
  if (count < MESSAGES_NEEDED) {
    end_with_file_error(state.home_dir, MESSAGE_FILE, "!! Messages file (vmsgs.txt) is incomplete !!",
                        format("It holds %d of %d messages - aborting...", count, MESSAGES_NEEDED));
  }
}

}  // namespace rs
