// Repairs for viruses that changed where the host's parts lie: inserted
// between header and program, destroyed the EXE mark, or sit at the entry.
#include "scan/repair/repair_routines.h"
#include "scan/repair/repair_steps.h"

namespace rs {

using namespace repair;

namespace {

constexpr uint16_t EXE_MARK = 0x5a4d;  // "MZ"
constexpr int32_t RELOCATION_BYTES = 4;
constexpr int32_t RELOCATION_SEGMENT = 2;  // the segment word follows the offset word
// The relocation table is reached through 16-bit offsets: a table running
// past the first 64 KiB would wrap onto the start of the file, so it is refused.
constexpr int32_t RELOCATION_OFFSET_LIMIT = 0xFFFF;

// Every relocation entry's segment word drops by the paragraphs the virus inserted.
void relocate_segments(int16_t paragraphs) {
  const auto count = static_cast<int16_t>(W(EXE_RELOCATIONS));
  const int32_t table = W(EXE_RELOCATION_TABLE);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t o = table + RELOCATION_SEGMENT + RELOCATION_BYTES * i;
    if (o > RELOCATION_OFFSET_LIMIT) {
      step_refused();
      return;
    }
    image_set_word(o, low16(W(o) - paragraphs));
  }
}

}  // namespace

// The base is the start of the load module, where the virus put itself.
uint16_t R2() {
  return repair_run([] {
    const uint16_t n = W(b() + 0x21);
    image_set_word(EXE_IP, W(b() + 0x19));
    image_set_word(EXE_CS, W(b() + 0x1b));
    image_set_word(EXE_SP, W(b() + 0x1d));
    image_set_word(EXE_SS, W(b() + 0x1f));
    relocate_segments(static_cast<int16_t>(static_cast<int16_t>(n) >> 4));
    cut(b(), n);
  });
}

// The file matched as a COM because the virus overwrote the mark. Word 4 is
// left alone: once the mark is back the write-back sets both length fields.
uint16_t R31() {
  return repair_run([] {
    image_set_word(0, EXE_MARK);
    cut_end(V());
    image_set_word(EXE_LAST_PAGE, low16(S() & 0x1ff));
  });
}

// Of an EXE the file ends at the entry point the infected header gives.
uint16_t R61() {
  return repair_run([] {
    if (is_com()) {
      copy_bytes(0, b() - 0x58, 0x20);
      cut(b() - 0x54f, V());
      return;
    }
    const int32_t entry = entry_offset();
    restore_exe_registers(b() + 0x52, b() + 0x54, b() + 0x65, b() + 0x67);
    truncate_at(entry);
  });
}

}  // namespace rs
