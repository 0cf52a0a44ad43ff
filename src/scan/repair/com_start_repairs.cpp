// COM repairs that put back the host's first bytes from the copy the virus
// keeps and then cut the virus out.
#include "scan/repair/repair_routines.h"
#include "scan/repair/repair_steps.h"

namespace rs {

using namespace repair;

namespace {

// These viruses keep a pointer to the saved bytes in their second word.
int32_t saved_bytes_pointer() { return int32_t{W(b() + 2)} - 0xf6; }

}  // namespace

// The bytes are read before the cut because the cut may take them away; the routines below keep
// that order. A word of 0x400 at base + 2 gives the source 0x400 − 0xf6 = 0x30a. A word below 0xf6
// gives a negative offset, so the read raises the fault flag and the result is 0.
uint16_t R12() {
  return repair_run([] {
    restore_start3(saved_bytes_pointer());
    cut(b(), V());
  });
}

uint16_t R16() {
  return repair_run([] {
    restore_start3(b() - 0x75);
    cut_end(V());
  });
}

uint16_t R18() {
  return repair_run([] {
    // Three adjoining bytes, base + 0xb to base + 0xd, land at offsets 0 to 2.
    image_set_byte(0, B(b() + 0xb));
    image_set_word(1, W(b() + 0xc));
    cut_end(V());
  });
}

uint16_t R19() {
  return repair_run([] {
    image_set_word(0, W(b()));
    image_set_word(2, W(b() + 2));
    cut_end(V());
  });
}

uint16_t R21() {
  return repair_run([] {
    restore_start3(saved_bytes_pointer());
    cut_end(V());
  });
}

uint16_t R24() {
  return repair_run([] {
    restore_start3(b() + 3);
    cut_end(V());
  });
}

uint16_t R42() {
  return repair_run([] {
    restore_start3(b());
    truncate_at(b());
  });
}

uint16_t R43() {
  return repair_run([] {
    restore_start3(saved_bytes_pointer());
    truncate_at(b());
  });
}

uint16_t R44() {
  return repair_run([] {
    restore_start3(b() - 0x13);
    // The cut starts at the saved bytes themselves: with the base at 0x500, bytes 0x4ed to 0x4ef
    // are copied first and the size then becomes 0x4ed.
    truncate_at(b() - 0x13);
  });
}

uint16_t R50() {
  return repair_run([] {
    restore_start3(b() + 0x2e);
    cut(b(), V());
  });
}

uint16_t R52() {
  return repair_run([] {
    restore_start3(b() + 0x76);
    cut(b(), V());
  });
}

uint16_t R53() {
  return repair_run([] {
    image_set_word(0, W(b() + 7));
    image_set_word(2, W(b() + 9));
    cut(b(), V());
  });
}

uint16_t R55() {
  return repair_run([] {
    restore_start3(b() + 0x165);
    cut_end(V());
  });
}

uint16_t R56() {
  return repair_run([] {
    restore_start3(b() + 0x14b);
    cut_end(V());
  });
}

uint16_t R58() {
  return repair_run([] {
    restore_start3(b() + 0x3a7);
    cut_end(V());
  });
}

uint16_t R59() {
  return repair_run([] {
    // The saved word goes in as it stands, without the 0x103 that set_jump_target takes off; byte
    // 0 is left alone.
    image_set_word(1, W(b() + 0x106));
    cut_end(V());
  });
}

}  // namespace rs
