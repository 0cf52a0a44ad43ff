// COM repairs for viruses that sit in front of the host, or that moved the
// host's start to the end of the file.
#include "scan/repair/repair_routines.h"
#include "scan/repair/repair_steps.h"

namespace rs {

using namespace repair;

namespace {

// The last V bytes go back to offsets 0 to V − 1, the last byte first, and
// are cut from the end.
void move_end_to_front() {
  for (int32_t i = 1; i <= V(); ++i) image_set_byte(V() - i, B(S() - i));
  cut_end(V());
}

}  // namespace

uint16_t R3() {
  return repair_run([] { cut(0, V()); });
}

uint16_t R39() {
  return repair_run([] { cut(0, W(b() + 0x12)); });
}

uint16_t R40() {
  return repair_run([] { cut(0, low16(W(b() + 0x11) + 0x200)); });
}

// 0x515 bytes in front and 0x1f at the end: the row's 1332 bytes.
uint16_t R51() {
  return repair_run([] {
    cut(0, 0x515);
    cut_end(0x1f);
  });
}

uint16_t R49() {
  return repair_run([] { move_end_to_front(); });
}

// A host no longer than the virus got the virus in front instead.
uint16_t R54() {
  return repair_run([] {
    if (S() > low16(2 * V())) {
      move_end_to_front();
    } else {
      cut(0, V());
    }
  });
}

}  // namespace rs
