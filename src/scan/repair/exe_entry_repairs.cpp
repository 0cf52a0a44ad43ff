// EXE repairs that put back only the entry point and cut the virus out.
#include "scan/repair/repair_routines.h"
#include "scan/repair/repair_steps.h"

namespace rs {

using namespace repair;

namespace {

// IP from ip_at; CS from the word at cs_at less the virus's 0x10 paragraphs.
void restore_entry_below(int32_t ip_at, int32_t cs_at) {
  image_set_word(EXE_IP, W(ip_at));
  image_set_word(EXE_CS, low16(W(cs_at) - 0x10));
}

}  // namespace

// The virus keeps how far it moved CS.
uint16_t R4() {
  return repair_run([] {
    image_set_word(EXE_IP, W(b() + 0x196));
    image_set_word(EXE_CS, low16(W(EXE_CS) - W(b() + 0x192)));
    cut_end(V());
    set_length_fields();
  });
}

uint16_t R5() {
  return repair_run([] {
    restore_entry_below(b() + 0x16, b() + 0xe);
    cut_end(V());
  });
}

uint16_t R9() {
  return repair_run([] {
    restore_entry_below(b() + 0x12, b() + 0xa);
    cut_end(V());
  });
}

uint16_t R23() {
  return repair_run([] {
    restore_entry_below(b() + 0x12, b() + 0xa);
    cut(b() - 0x10, V());
  });
}

}  // namespace rs
