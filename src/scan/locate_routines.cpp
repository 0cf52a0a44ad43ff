#include "scan/locate_routines.h"

#include "scan/file_image.h"

namespace rs {

namespace {

int32_t W(int32_t offset) { return image_word(offset); }
int32_t signed_W(int32_t offset) { return static_cast<int16_t>(image_word(offset)); }
int32_t B(int32_t offset) { return image_byte(offset); }

bool is_com() { return file_context().kind == KIND_COM; }

// Displacement of the near jump at offset 0 of a COM file; J + 3 is its target.
int32_t J() { return W(1); }

// File offset of the EXE's entry code segment: header paragraphs plus the
// initial CS, summed in 17 bits before the multiplication.
int32_t code_start() { return (W(8) + W(22)) * 16; }

// The two words whose order tells the two forms of row 33's virus apart.
constexpr uint16_t SEARCH_WORD_FIRST = 0x0D31;
constexpr uint16_t SEARCH_WORD_SECOND = 0x0531;
constexpr int32_t SEARCH_SPAN = 32;

}  // namespace

int32_t L1() { return is_com() ? 0 : code_start(); }
int32_t L2() { return signed_W(8) * 16; }
int32_t L3() { return 0; }
int32_t L4() { return code_start() + W(20); }
int32_t L5() { return is_com() ? J() - 247 : L4() - 250; }
int32_t L6() { return J() - 296; }
int32_t L7() { return J() - 3; }
int32_t L8() { return is_com() ? J() - 442 : code_start() + 171; }
int32_t L9() { return J() + 3; }
int32_t L10() { return J() - 398; }

// Follows the near jump at offset 0, then the short jump found at its target.
int32_t L11() {
  const int32_t target = J() + 3;
  return target + B(target + 1) + 43;
}

int32_t L12() { return J() - 22; }
int32_t L13() { return J() - 426; }
int32_t L14() { return is_com() ? J() - 253 : L4() - 256; }
int32_t L15() { return J() + 3; }
int32_t L16() { return is_com() ? J() - 1998 : code_start(); }
int32_t L17() { return is_com() ? J() - 101 : code_start(); }

// Row 33's virus carries no fixed signature: two words near the jump target
// identify it. Their order (0 or 1) is the result and goes on to the repair.
int32_t L18() {
  auto& context = file_context();
  const int32_t target = J() + 3;
  context.base = target;
  int32_t first = 0;  // no real position is 0: the target is at least 3
  int32_t second = 0;
  for (int32_t i = target; i < target + SEARCH_SPAN; ++i) {
    const int32_t word = W(i);
    if (word == SEARCH_WORD_FIRST) first = i;
    if (word == SEARCH_WORD_SECOND) second = i;
  }
  if (first == 0 || second == 0) return 0;
  context.forced_match = 1;
  return first > second ? 1 : 0;
}

int32_t L19() { return J() + 6; }
int32_t L20() { return J() - 1631; }
int32_t L21() { return J() - 1615; }
int32_t L22() { return is_com() ? J() + 6 : L4() + 3; }
int32_t L23() { return is_com() ? J() - 93 : code_start(); }

// Target of a short jump (EBh) at offset 0, its displacement taken unsigned.
int32_t L24() { return B(1) + 2; }

int32_t L25() { return is_com() ? L9() : L4(); }
int32_t L26() { return J(); }
int32_t L27() { return J() - 16; }

int32_t L28() {
  switch (B(0)) {
    case 0xE9: return L15();
    case 0xEB: return L24();
    default: return 0;
  }
}

int32_t L29() { return L4() + 3; }
int32_t L30() { return is_com() ? J() + 1 : code_start(); }
int32_t L31() { return J() + 2; }
int32_t L32() { return (signed_W(3) / 16) * 16 + 32; }
int32_t L33() { return signed_W(1) - 4; }
int32_t L34() { return J() + 2; }

int32_t L35() {
  if (is_com()) return static_cast<uint16_t>((W(14) - 16) * 16 + 1359);
  return code_start() + 1359;
}

}  // namespace rs
