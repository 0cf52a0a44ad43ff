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

// Reads one whole line, without its line feed; false at the end of the file.
bool line_read(DosStream& file, std::string& line) {
  line.clear();
  std::array<char, MESSAGE_PIECE_BYTES> piece{};
  bool any = false;
  while (file.gets(piece.data(), piece.size())) {
    any = true;
    std::string_view text(piece.data());
    const bool ends = !text.empty() && text.back() == '\n';
    if (ends) text.remove_suffix(1);
    line.append(text);
    if (ends) return true;
  }
  return any;
}

// Why a line "name text" of the named-message file cannot be used; empty
// when it can. A text must take the arguments its callers give the default.
std::string named_line_problem(std::string_view name, std::string_view text) {
  const auto row = message_row(name);
  if (!row || MESSAGE_TABLE[*row].kind != MessageKind::named) {
    return "no text of the program is named \"" + std::string(name) + "\"";
  }
  if (text.empty()) return std::string(name) + " has no text";
  const std::string_view wanted = MESSAGE_TABLE[*row].conversions;
  const std::string given = format_conversions(text);
  if (given != wanted) {
    return std::string(name) + " takes the conversions \"" + std::string(wanted) + "\", not \"" + given + "\"";
  }
  if (message_state().named[*row]) return std::string(name) + " is given twice; the first is kept";
  return {};
}

void named_line_take(std::string_view line, int number, std::string_view file_name) {
  if (line.empty() || line.front() == '*') return;
  const size_t blank = line.find(' ');
  const std::string_view name = line.substr(0, blank);
  const std::string_view text = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
  const std::string problem = named_line_problem(name, text);
  if (problem.empty()) {
    message_state().named[*message_row(name)].emplace(text);
    return;
  }
  pc().notes.push_back(std::string(file_name) + " line " + std::to_string(number) + ": " + problem +
                       "; the line is left out");
}

// The file as the user knows it: its host path where its drive has one.
std::string file_name_shown(std::string_view name) {
  const std::string path = message_state().home_dir + std::string(name);
  const auto place = pc().host.host_place(path);
  return place && !place->path.empty() ? place->path : path;
}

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

void load_named_messages() {
  auto file = open_in_home(NAMED_MESSAGE_FILE, "r");
  if (!file) return;
  const std::string shown = file_name_shown(NAMED_MESSAGE_FILE);
  std::string line;
  for (int number = 1; line_read(*file, line); ++number) named_line_take(line, number, shown);
  static_cast<void>(file->close());
}

void load_messages() {
  auto& state = message_state();
  auto file = open_in_home(MESSAGE_FILE, "r");
  if (!file) {
    exit_with_file_error(state.home_dir, MESSAGE_FILE, "!! Can't find messages file (vmsgs.txt) !!", "Aborting...");
  }
  const int count = catalogue_read(*file);
  static_cast<void>(file->close());
  if (count < MESSAGES_NEEDED) {
    exit_with_file_error(state.home_dir, MESSAGE_FILE, msg("messages_incomplete"),
                         format(msg("messages_count"), count, MESSAGES_NEEDED));
  }
}

}  // namespace rs
