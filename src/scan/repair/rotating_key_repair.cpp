// A virus that enciphers its body with a byte key rotated right after every byte.
#include "scan/repair/repair_routines.h"
#include "scan/repair/repair_steps.h"

namespace rs {

using namespace repair;

namespace {

constexpr int32_t ENCIPHERED_BYTES = 0x5b2;

void decode_rotating_key(int32_t from, uint8_t key) {
  for (int32_t i = 0; i < ENCIPHERED_BYTES; ++i) {
    image_set_byte(from + i, B(from + i) ^ key);
    key = static_cast<uint8_t>((key >> 1) | (key << 7));
  }
}

}  // namespace

// The saved host bytes lie inside the enciphered range; the key just before it.
uint16_t R20() {
  return repair_run([] {
    decode_rotating_key(b() + 0x138, B(b() + 0x103));
    if (is_com()) {
      copy_words(0, b() + 0x19f, 0xe, 1);
      cut_end(V());
    } else {
      restore_entry(b() + 0x190, b() + 0x194);
      truncate_at(b());
    }
  });
}

}  // namespace rs
