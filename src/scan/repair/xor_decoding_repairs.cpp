// COM repairs for two viruses that encipher their body with a word XOR of
// each byte's run-time address and a falling count.
#include "scan/repair/repair_routines.h"
#include "scan/repair/repair_steps.h"

namespace rs {

using namespace repair;

namespace {

// The decoder's offsets are 16 bits wide: every byte it touches lies in the
// first 64 KiB. A range that would run past it is refused rather than
// wrapped onto the start of the file.
constexpr int32_t DECODE_LIMIT = 0xFFFF;
constexpr uint16_t COM_LOAD_ADDRESS = 0x100;

// n word steps one byte apart from `from`; each step reads the byte the one
// before it changed.
void decode_address_and_count(int32_t from, uint16_t n) {
  if (n != 0 && (from < 0 || from + n > DECODE_LIMIT)) {
    step_refused();
    return;
  }
  auto p = static_cast<uint16_t>(from);
  for (; n != 0; --n, ++p) {
    image_set_word(p, static_cast<uint16_t>(W(p) ^ low16(p + COM_LOAD_ADDRESS) ^ n));
  }
}

}  // namespace

// The count word gives the length of this variant of the virus.
uint16_t R7() {
  return repair_run([] {
    const uint16_t n = W(b() + 0x143);
    file_context().virus_length = low16(V() + n - 0x682);
    decode_address_and_count(b() + 0x14d, n);
    restore_start3(b() + 0x158);
    cut_end(V());
  });
}

uint16_t R60() {
  return repair_run([] {
    decode_address_and_count(b() + 0x23, W(b() + 0x19));
    restore_start3(b() + 0x2e);
    cut_end(V());
  });
}

}  // namespace rs
