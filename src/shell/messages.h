#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_stream.h"
#include "ui/text_format.h"

namespace rs {

inline constexpr int MESSAGE_SLOTS = 200;
inline constexpr int MESSAGES_NEEDED = 184;  // 0 to 183, the highest number the program uses
inline constexpr size_t MESSAGE_PIECE_BYTES = 80;  // the line read takes pieces of at most 79 characters
inline constexpr size_t HOME_DIR_BYTES = 100;
inline constexpr size_t HOME_NAME_BYTES = 200;

struct MessageState {
  std::string home_dir;
  std::array<std::optional<std::string>, MESSAGE_SLOTS> messages;
  int message_count = 0;
  bool message_stream_is_printer = false;  // switch P sends fatal_message's plain texts to the printer
};

MessageState& message_state();

void find_home_dir(std::string_view program_path);
std::unique_ptr<DosStream> open_in_home(std::string_view name, std::string_view mode);
// Fills the catalogue; ends the run with status 1 when the file is missing,
// unusable or holds fewer than MESSAGES_NEEDED messages.
void load_messages();
// Text of message n; a number beyond the catalogue gives an empty text.
std::string_view msg(int n);

void fatal_message_args(std::string_view format, std::span<const FormatArg> args);
void error_box_args(std::string_view format, std::span<const FormatArg> args);
void screen_print_line(std::string_view text);

template <typename... Args>
void fatal_message(std::string_view format_string, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  fatal_message_args(format_string, list);
}

template <typename... Args>
void error_box(std::string_view format_string, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  error_box_args(format_string, list);
}

}  // namespace rs
