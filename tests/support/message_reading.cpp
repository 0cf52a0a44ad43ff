#include "support/message_reading.h"

#include <array>
#include <string>

#include "common/message_catalogue.h"
#include "platform/dos_stream.h"
#include "platform/pc.h"

namespace rs::test {

bool read_messages(std::string_view path) {
  auto file = DosStream::open(pc().dos, std::string(path), "r");
  if (!file) return false;
  auto& state = message_state();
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
  return true;
}

}  // namespace rs::test
