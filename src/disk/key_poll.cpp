#include "disk/key_poll.h"

#include "platform/pc.h"

namespace rs {

namespace {
constexpr uint8_t CTRL_C = 3;
}

// Ctrl-C stays in the buffer so that the next DOS read meets it and DOS's own
// Ctrl-C handling takes over.
uint16_t key_poll() {
  const uint16_t key = pc().keyboard.peek();
  if (key == 0) return 0;
  if ((key & 0xFF) == CTRL_C) return key;
  return pc().keyboard.take();
}

}  // namespace rs
