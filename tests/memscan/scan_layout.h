#pragma once

#include <vector>

#include "common/common_parts.h"
#include "support/memory_builder.h"
#include "support/pc_fixture.h"

namespace rs::test {

// A small DOS memory: 640 KiB, DOS's list of lists, and a chain of blocks
// from 0400h: DOS, the shell, this program's block (its PSP at 2000h), a
// resident program at 3000h and the free rest, up to A000h.
namespace layout {
inline constexpr uint16_t FIRST_BLOCK = 0x0400;
inline constexpr uint16_t SHELL_BLOCK = 0x0700;
inline constexpr uint16_t PROGRAM = 0x2000;
inline constexpr uint16_t RESIDENT_BLOCK = 0x3000;
inline constexpr uint16_t FREE_BLOCK = 0x4001;
inline constexpr uint16_t PAST_CHAIN = 0xA000;
// Where the tests plant viruses for the first two phases to find.
inline constexpr uint16_t LOW_VIRUS = 0x1234;
inline constexpr uint16_t TOP_VIRUS = 0x9880;
}  // namespace layout

class ScanLayout : public LayerTest<CommonParts> {
 protected:
  ScanLayout() : memory(*machine) { build(); }

  void build(uint8_t background = 0) {
    using namespace layout;
    memory.fill(background).kilobytes(640).list_of_lists({0x0100, 0x0026}, FIRST_BLOCK);
    memory.chain(FIRST_BLOCK, {{8, 0x02FF}, {0x0701, 0x18FE}, {PROGRAM, 0x1000}, {0x3001, 0x1000},
                               {0, 0x5FFE}});
    machine->dos.set_program_segment(PROGRAM);
  }

  MemoryBuilder memory;
};

}  // namespace rs::test
