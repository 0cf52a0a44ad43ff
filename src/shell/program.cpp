#include "shell/program.h"

#include "common/command_words.h"
#include "common/findings.h"
#include "common/message_catalogue.h"
#include "common/options.h"
#include "common/part_state.h"
#include "common/program_exit.h"
#include "common/report_streams.h"
#include "disk/boot_viruses.h"
#include "disk/critical_error.h"
#include "disk/drive_choice.h"
#include "disk/resident_monitor.h"
#include "memscan/memory_scan.h"
#include "platform/dos_exit.h"
#include "platform/pc.h"
#include "report/memory_engines.h"
#include "report/summary.h"
#include "report/tallies.h"
#include "report/turn_results.h"
#include "report/turn_summary.h"
#include "shell/held_results.h"
#include "shell/message_file.h"
#include "shell/prompt.h"
#include "shell/switches.h"
#include "shell/title.h"
#include "ui/centring.h"
#include "ui/screen.h"
#include "ui/window_layouts.h"

namespace rs {

namespace {

void check_memory() {
  window_open(WindowName::memory_check);
  // Centred as in an interior of 50, two cells narrower than this one.
  put_centred(50, 1, msg(47));
  // Other signature engines see the memory as it was found, before the scan
  // writes into the viruses it disables.
  engine_test_memory();
  memory_scan();
  window_close();
}

// Start-up up to the first drive: the catalogue, the title, the words of the
// command line and, when asked for or when there are none, the dialog and the
// prompt. Nonzero when the user quit.
int start_up(int count, const char* const* words) {
  message_state().message_stream_is_printer = false;
  // Ctrl-C keeps its default action and ends the program, but the resident
  // monitor is switched on again first and the report file closed, as at
  // every other end.
  pc().keyboard.on_ctrl_c = [] {
    monitor_restore();
    close_report_file();
  };
  install_critical_error_handler();
  screen_init();
  find_home_dir(count > 0 ? words[0] : "");
  load_named_messages();
  load_messages();
  cursor_hide();
  window_open(WindowName::background);
  show_title_screen();
  if (copy_command_words(count, words) == 0) program_exit();
  ScanOptions& options = scan_options();
  if (options.ask_settings || command_words().word_count == 1) {
    raise_defaults();
    settings_dialog();
    options.ask_settings = true;
  }
  // The flag goes off before the prompt reads its line, so that a "-h" typed
  // there turns it on again and the first turn shows the dialog.
  int quit = 0;
  if (options.ask_settings) {
    options.ask_settings = false;
    quit = prompt_command_line();
  }
  check_memory();
  return quit;
}

// The drive named by the first word (a letter and a colon), or the current one.
char choose_first_word_drive() {
  const CommandWords& words = command_words();
  char first[2] = {0, 0};
  if (words.word_count > 1 && words.slots[1]) {
    const std::string& word = *words.slots[1];
    for (size_t i = 0; i < 2 && i < word.size(); ++i) first[i] = word[i];
  }
  return choose_drive(first[0], first[1]);
}

void show_drive_note(char drive) {
  window_open(WindowName::drive_note);
  window_goto(1, 1);
  window_printf(msg(48), drive);
  read_key();
  window_close();
}

void scan_drive(char drive) {
  window_open(WindowName::scan, msg(52));
  window_caption(msg(97));
  turn_results_reset();
  parse_switches(command_words().word_count, command_words());
  scan_boot_sector(drive);
  hold_results();
  window_close();
}

// One turn: a drive, its note, the walk and the boot check, the summary.
// Nonzero when the user quit at the prompt that ends it.
int drive_turn() {
  const char drive = choose_first_word_drive();
  if (drive == 0) return prompt_command_line();
  ScanOptions& options = scan_options();
  if (options.ask_settings) {
    settings_dialog();
    options.ask_settings = false;
    return prompt_command_line();
  }
  show_drive_note(drive);
  uint16_t& passes = shell_state().passes;
  if (passes == 0) window_close();  // the title window, left open since start-up
  ++passes;
  reset_hits();
  findings().turn_started(drive);
  scan_drive(drive);
  tell_turn_summary(drive);
  if (options.summary) show_summary();
  monitor_restore();
  return prompt_command_line();
}

}  // namespace

ShellState& shell_state() { return PartState<ShellState>::current(); }

void program_main(int count, const char* const* words) {
  int quit = start_up(count, words);
  while (quit == 0) quit = drive_turn();
  program_exit();
}

void program_exit_routine() {
  window_close_all();
  screen_restore();
  cursor_show();
  monitor_restore();
  // Closed whether or not to_report is still on: DOS's exit closes every
  // stream still open, so the report file is complete also when the dialog
  // switched the report off after it was opened.
  close_report_file();
  dos_exit(0);
}

}  // namespace rs
