#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/message_table.h"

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
  // The texts vmsgsx.txt gives in place of the defaults, by table row.
  std::array<std::optional<std::string>, MESSAGE_ROWS> named;
  bool message_stream_is_printer = false;  // switch P sends fatal_message's plain texts to the printer
};

MessageState& message_state();

class DosStream;

// Fills the catalogue from the message file open on `file`: every piece of
// a line read is a message of its own, and lines that start with '*' are
// left out. The catalogue keeps the first MESSAGE_SLOTS; the count is of
// every message the file holds.
int catalogue_read(DosStream& file);

// Text of message n; a number beyond the catalogue gives an empty text.
std::string_view msg(int n);
// A text of the program's own: as vmsgsx.txt gives it, else its default.
std::string_view msg(MessageName name);

}  // namespace rs
