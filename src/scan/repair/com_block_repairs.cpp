// COM repairs that copy back a saved block of the host's start.
#include "scan/repair/repair_routines.h"
#include "scan/repair/repair_steps.h"

namespace rs {

using namespace repair;

namespace {

constexpr uint16_t R8_SHORT_VARIANT = 0x4db;
constexpr uint16_t R8_LONG_VARIANT = 0x4ec;
constexpr uint16_t R8_LONG_LENGTH = 0x500;

}  // namespace

// Two variants of one virus, told apart by a word of the body.
uint16_t R8() {
  return repair_run([] {
    const uint16_t w = W(b() + 0x1a);
    if (w == R8_LONG_VARIANT) {
      file_context().virus_length = R8_LONG_LENGTH;
    } else if (w != R8_SHORT_VARIANT) {
      return false;
    }
    copy_words(0, b() + w - 0x100, 5, 2);
    cut_end(V());
    return true;
  });
}

uint16_t R27() {
  return repair_run([] {
    const int32_t q = int32_t{W(b() + 0x8f9)} - 0x100;
    const int32_t p = int32_t{W(q)} + W(b() + 0x8fd) - 0x100;
    copy_bytes(0, p, W(b() + 0x900));
    truncate_at(b());
  });
}

uint16_t R48() {
  return repair_run([] {
    copy_bytes(0, b() + 0xac, 7);
    truncate_at(b() - 5);
  });
}

// The source is the word at file offset 3, not the base.
uint16_t R57() {
  return repair_run([] {
    const int32_t p = W(3);
    copy_words(0, p, 8, 2);
    truncate_at(p);
  });
}

}  // namespace rs
