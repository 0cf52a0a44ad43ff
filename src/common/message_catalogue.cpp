#include "common/message_catalogue.h"

#include "common/part_state.h"
#include "platform/dos_stream.h"

namespace rs {

MessageState& message_state() { return PartState<MessageState>::current(); }

int catalogue_read(DosStream& file) {
  auto& state = message_state();
  std::array<char, MESSAGE_PIECE_BYTES> piece{};
  int count = 0;
  while (file.gets(piece.data(), piece.size())) {
    std::string_view text(piece.data());
    if (!text.empty() && text.front() == '*') continue;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (count < MESSAGE_SLOTS) state.messages[count].emplace(text);
    ++count;
  }
  state.message_count = count < MESSAGE_SLOTS ? count : MESSAGE_SLOTS;
  return count;
}

std::string_view msg(int n) {
  const auto& messages = message_state().messages;
  if (n < 0 || n >= MESSAGE_SLOTS || !messages[n]) return {};
  return *messages[n];
}

std::string_view msg(MessageName name) {
  const auto& given = message_state().named[name.row()];
  return given ? std::string_view(*given) : MESSAGE_TABLE[name.row()].text;
}

}  // namespace rs
