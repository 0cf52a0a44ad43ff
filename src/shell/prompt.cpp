#include "shell/prompt.h"

#include <array>
#include <string>
#include <string_view>

#include "common/command_words.h"
#include "common/message_catalogue.h"
#include "common/options.h"
#include "disk/disk_state.h"
#include "platform/pc.h"
#include "shell/program.h"
#include "ui/menu_choose.h"
#include "ui/screen.h"
#include "ui/window_layouts.h"

namespace rs {

namespace {

constexpr uint8_t CHECK_MARK = 0xFB;
constexpr int FIRST_SETTING_MESSAGE = 83;
constexpr int FIRST_SETTING_ROW = 3;

// The flags of the settings dialog, item by item, shown on rows 3 to 10.
constexpr std::array<bool ScanOptions::*, 8> SETTINGS = {
    &ScanOptions::show_dirs,   &ScanOptions::show_files, &ScanOptions::ask_settings,
    &ScanOptions::show_hidden, &ScanOptions::to_printer, &ScanOptions::summary,
    &ScanOptions::to_report,   &ScanOptions::all_files,
};

int ask_go_on_or_quit() {
  const std::array<std::string_view, 2> items = {msg(69), msg(70)};
  return menu_choose(5, 3, items, 2, 2, 1, 2, 0, 4, 7, 5, 1);
}

// Esc does not end the typed line (it is typed into it), so a key script that
// has run out would answer this prompt for ever.
std::string typed_line_question() {
  const DiskState& disk = disk_state();
  std::string question = "the prompt for drives, paths and switches";
  if (disk.drive_refused) question += std::string(" (drive ") + disk.chosen_drive + ": cannot be used)";
  return question;
}

void read_typed_line() {
  window_open(WindowName::line_entry);
  window_put_text(1, 1, msg(50), COLOUR_OF_WINDOW, COLOUR_OF_WINDOW);
  window_goto(1, 3);
  const KeyQuestion asking(pc().keyboard, typed_line_question());
  window_read_line(options_state().typed_line);
  window_close();
}

void show_check_mark(int item) {
  const bool on = scan_options().*SETTINGS[item];
  const char mark = static_cast<char>(on ? CHECK_MARK : ' ');
  window_put_text(1, FIRST_SETTING_ROW + item, std::string_view(&mark, 1), 4, COLOUR_OF_WINDOW);
}

// A typed word that names a host path reaches the host, which mounts it as
// it mounts the words of the program's command line.
void mount_typed_words() {
  auto& hook = pc().host.on_typed_word;
  if (!hook) return;
  CommandWords& words = command_words();
  for (int slot = 1; slot < words.word_count && slot < COMMAND_WORD_SLOTS; ++slot) {
    if (words.slots[slot]) hook(*words.slots[slot]);
  }
}

int choose_setting(std::span<const std::string_view> items, int initial) {
  return menu_choose(3, 3, items, 8, 1, 8, 1, initial, 1, 14, 5, 3);
}

}  // namespace

int prompt_command_line() {
  window_open(WindowName::prompt);
  window_put_text(2, 1, msg(49), COLOUR_OF_WINDOW, COLOUR_OF_WINDOW);
  if (pc().host.on_prompt) pc().host.on_prompt(shell_state().passes != 0);
  const int answer = shell_state().passes == 0 ? 0 : ask_go_on_or_quit();
  if (answer == 0) read_typed_line();
  window_close();
  if (answer == 0) {
    command_words().word_count = split_typed_line();
    mount_typed_words();
  }
  return answer;
}

void settings_dialog() {
  window_open(WindowName::settings, msg(68));
  window_caption(msg(43));
  window_goto(0, 1);
  window_printf("%s\n", msg(81));
  window_printf("%s\n", msg(82));
  std::array<std::string_view, SETTINGS.size()> items;
  for (size_t item = 0; item < SETTINGS.size(); ++item) {
    items[item] = msg(FIRST_SETTING_MESSAGE + static_cast<int>(item));
    if (scan_options().*SETTINGS[item]) show_check_mark(static_cast<int>(item));
  }
  for (int choice = choose_setting(items, 0); choice != -1;
       choice = choose_setting(items, choice)) {
    ScanOptions& options = scan_options();
    options.dialog_untouched = false;
    options.*SETTINGS[choice] = !(options.*SETTINGS[choice]);
    show_check_mark(choice);
  }
  window_close();
}

}  // namespace rs
