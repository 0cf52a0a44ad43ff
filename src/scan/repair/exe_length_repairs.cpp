// EXE repairs that rebuild the header's stack and entry point, take the file
// back to the length the header declares and cut the virus from its end.
#include "scan/repair/repair_routines.h"
#include "scan/repair/repair_steps.h"

namespace rs {

using namespace repair;

namespace {

// A COM host has the virus in front of it. Of an EXE, whatever lies past the
// declared length (overlay data included) goes with the virus.
void restore_declared(int32_t com_front, int32_t ss_at, int32_t sp_at, int32_t ip_at,
                      int32_t cs_at) {
  if (is_com()) {
    cut(0, com_front);
    return;
  }
  restore_exe_registers(ss_at, sp_at, ip_at, cs_at);
  size_from_header();
  cut_end(V());
  set_length_fields();
}

}  // namespace

uint16_t R1() {
  return repair_run([] { restore_declared(V(), b() + 0x45, b() + 0x43, b() + 0x47, b() + 0x49); });
}

uint16_t R10() {
  return repair_run([] { restore_declared(V(), b() + 0x40, b() + 0x3e, b() + 0x42, b() + 0x44); });
}

// The COM path cuts a fixed length, not the row's 1813 bytes.
uint16_t R14() {
  return repair_run(
      [] { restore_declared(0x710, b() + 0x49, b() + 0x47, b() + 0x4b, b() + 0x4d); });
}

uint16_t R17() {
  return repair_run([] {
    image_set_word(EXE_SS, W(b() + 0x449));
    image_set_word(EXE_SP, W(b() + 0x44b));
    image_set_word(EXE_IP, W(b() + 0x447));
    image_set_word(EXE_CS, low16(W(EXE_CS) - W(b() + 0x445)));
    size_from_header();
    truncate_at(b());
    set_length_fields();
  });
}

}  // namespace rs
