#include "common/message_catalogue.h"

#include "common/part_state.h"

namespace rs {

MessageState& message_state() { return PartState<MessageState>::current(); }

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
