#include "shell/switches.h"

#include <array>
#include <string>

#include "common/message_catalogue.h"
#include "common/options.h"
#include "common/report_streams.h"
#include "report/memory_engines.h"
#include "report/tallies.h"
#include "scan/file_image.h"
#include "scan/walk.h"
#include "ui/error_box.h"
#include "ui/screen.h"

namespace rs {

namespace {

void all_files_on() { scan_options().all_files = true; }
void all_files_off() { scan_options().all_files = false; }
void show_dirs_on() { scan_options().show_dirs = true; }
void show_files_on() { scan_options().show_files = true; }
void show_hidden_on() { scan_options().show_hidden = true; }
void summary_on() { scan_options().summary = true; }
void repair_on() { scan_options().repair = true; }
// Does nothing, yet the letter counts as a switch: "/N" alone still resets the options and keeps
// raise_defaults from running.
void accepted() {}

void printer_on() {
  scan_options().to_printer = true;
  message_state().message_stream_is_printer = true;
}

// The report file opens at most once a run; a failure leaves to_report as it was.
void report_on() {
  if (open_report_file()) {
    scan_options().to_report = true;
  } else {
    error_box(msg(53));
  }
}

struct SwitchEntry {
  char letter;
  void (*act)();
};

constexpr std::array<SwitchEntry, 15> SWITCHES = {{
    {'A', all_files_on},
    {'B', all_files_on},
    {'C', accepted},
    {'D', show_dirs_on},
    {'E', all_files_off},
    {'F', show_files_on},
    {'H', accepted},  // the whole word "-h" has already asked for the settings
    {'I', show_hidden_on},
    {'N', accepted},
    {'P', printer_on},
    {'R', repair_on},
    {'S', summary_on},
    {'T', accepted},
    {'V', accepted},
    {'W', report_on},
}};

char upper_case(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Acts on the switch letter; false when the letter is no switch.
bool act_on_switch(char letter) {
  for (const SwitchEntry& entry : SWITCHES) {
    if (entry.letter == letter) {
      entry.act();
      return true;
    }
  }
  return false;
}

bool is_prefix(char c) { return c == '-' || c == '/'; }

// Reads the switches of one word, "-a-d" being two; empties its slot when it
// was switches to its end.
void read_word_switches(std::optional<std::string>& slot, int& switch_count) {
  const std::string& word = *slot;
  size_t p = 0;
  while (p < word.size() && is_prefix(word[p])) {
    // The first switch clears the options left by an earlier line. A refused letter is uncounted
    // again, so the next switch resets once more.
    if (++switch_count == 1) reset_switches();
    const char letter = p + 1 < word.size() ? upper_case(word[p + 1]) : '\0';
    if (!act_on_switch(letter)) {
      --switch_count;
      error_box(msg(14), std::string_view(word).substr(p));
    }
    // "-a-d" ends here at p = 2 and is emptied; "-ab" leaves the loop at 'b' and stays in its
    // slot. The reset destroys the string that word refers to, so the return must follow at once.
    if (p + 2 >= word.size()) {
      slot.reset();
      return;
    }
    p += 2;
  }
}

}  // namespace

void reset_switches() {
  ScanOptions& options = scan_options();
  options.show_dirs = false;
  options.show_files = false;
  options.show_hidden = false;
  options.to_printer = false;
  options.summary = false;
  options.to_report = false;
  options.repair = false;
  options.all_files = true;
}

void raise_defaults() {
  ScanOptions& options = scan_options();
  options.show_dirs = true;
  options.show_files = true;
  options.summary = true;
  options.all_files = true;
}

void parse_switches(int count, CommandWords& words) {
  window_goto(0, 1);
  reset_tallies();
  image_reset();
  int switch_count = 0;
  for (int i = 1; i < count && i < COMMAND_WORD_SLOTS; ++i) {
    if (words.slots[i]) read_word_switches(words.slots[i], switch_count);
  }
  ScanOptions& options = scan_options();
  if (options.dialog_untouched) {
    if (switch_count == 0 && options.first_parse) {
      raise_defaults();
    } else {
      options.show_dirs = true;
      options.summary = true;
    }
  }
  if (options.to_report && !options_state().report_file_open && !open_report_file()) {
    error_box(msg(53));
    options.to_report = false;
  }
  options.first_parse = false;
  // What other signature engines found in the memory leads the first turn's
  // results, once the switches have said where results go.
  report_memory_engine_answer();
  walk_paths(count, words);
}

}  // namespace rs
