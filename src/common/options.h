#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>


namespace rs {

inline constexpr int COMMAND_WORD_SLOTS = 20;
inline constexpr size_t TYPED_LINE_BYTES = 82;  // at most 81 characters and the terminator

struct ScanOptions {
  bool show_dirs = false;
  bool show_files = false;
  bool ask_settings = false;
  bool show_hidden = false;
  bool to_printer = false;
  bool summary = false;
  bool to_report = false;
  bool all_files = false;
  bool repair = false;  // switch R: infected files are repaired and written back
  bool first_parse = true;
  bool dialog_untouched = true;
};

// Slot 0 the program path, slots 1 to 19 the words of the current command line.
struct CommandWords {
  std::array<std::optional<std::string>, COMMAND_WORD_SLOTS> slots;
  int word_count = 0;
};

struct OptionsState {
  ScanOptions options;
  CommandWords words;
  std::array<char, TYPED_LINE_BYTES> typed_line{};
  bool report_file_open = false;
  // Printer and report text held while ChannelsTogether stands.
  int channels_held = 0;
  std::string held_printer;
  std::string held_report;
};

OptionsState& options_state();
inline ScanOptions& scan_options() { return options_state().options; }
inline CommandWords& command_words() { return options_state().words; }

}  // namespace rs
