// COM repairs that send the jump at offset 0 back to the host.
#include "scan/repair/repair_routines.h"
#include "scan/repair/repair_steps.h"

namespace rs {

using namespace repair;

namespace {

// Byte 0 ← B(opcode_at); the jump goes to the address kept at target_at.
void restore_jump(int32_t opcode_at, int32_t target_at) {
  image_set_byte(0, B(opcode_at));
  set_jump_target(target_at);
}

}  // namespace

// The body stays in the file; the host's jump simply no longer reaches it.
uint16_t R15() {
  return repair_run([] { set_jump_target(b() + 0x221); });
}

uint16_t R30() {
  return repair_run([] {
    set_jump_target(b() + W(b() + 0x5c));
    cut_end(W(b() + 0x40));
  });
}

uint16_t R32() {
  return repair_run([] {
    restore_jump(b() + 0x127, b() + 0x122);
    cut_end(W(b() + 0x40));
  });
}

uint16_t R33() {
  return repair_run([] {
    restore_jump(b() + 0x361, b() + 0x35c);
    cut_end(W(b() + 0x36));
  });
}

uint16_t R34() {
  return repair_run([] {
    restore_jump(b() + 0x351, b() + 0x34c);
    cut_end(W(b() + 0x32));
  });
}

uint16_t R35() {
  return repair_run([] {
    restore_jump(b() + 0xa77, b() + 0xa72);
    truncate_at(b());
  });
}

uint16_t R36() {
  return repair_run([] {
    restore_jump(b() + 0xa07, b() + 0xa02);
    truncate_at(b());
  });
}

}  // namespace rs
