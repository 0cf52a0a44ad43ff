// The memory scan over any megabyte and any chain of memory control blocks.
//
// An input is a header and then patches of memory:
//   byte 0     the memory before the patches: 0 a clean DOS layout, any
//              other value every byte the fill byte
//   byte 1     the fill byte
//   byte 2     bit 0: DOS's list of lists and this program's segment from
//              bytes 3 to 8 (segment, offset, program segment, little-endian);
//              bit 1: the first block from the search a memory dump gets,
//              its segment put where the list of lists gives it
//   bytes 3-8  see bit 0
//   then       patches: a linear address (3 bytes, the megabyte wraps), a
//              length n (1 byte), a count of repeats (2 bytes) and n bytes,
//              which are written and then repeated right after themselves,
//              up to a megabyte: a long chain of alike blocks is a short input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "fuzz_pc.h"
#include "memscan/memory_scan.h"
#include "platform/machine/clean_dos_memory.h"
#include "platform/machine/first_memory_block.h"
#include "platform/machine/memory_chain.h"
#include "platform/pc.h"

namespace {

constexpr size_t HEADER_BYTES = 9;
constexpr size_t PATCH_HEADER_BYTES = 6;

uint16_t word_at(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void patches_apply(rs::Memory& memory, std::span<const uint8_t> patches) {
  while (patches.size() >= PATCH_HEADER_BYTES) {
    const uint32_t address = patches[0] | (patches[1] << 8) | (patches[2] << 16);
    const size_t length = std::min<size_t>(patches[3], patches.size() - PATCH_HEADER_BYTES);
    const size_t copies = 1 + word_at(patches, 4);
    const size_t total = length == 0 ? 0 : std::min(copies * length, size_t{rs::Memory::SIZE});
    for (size_t i = 0; i < total; ++i) {
      memory.set_byte(address + static_cast<uint32_t>(i), patches[PATCH_HEADER_BYTES + i % length]);
    }
    patches = patches.subspan(PATCH_HEADER_BYTES + length);
  }
}

// The chain a dump's search finds, which must be well formed as far as it
// is read.
void chain_from_search(rs::Pc& machine) {
  using rs::fuzz::check;
  const std::optional<rs::FirstMemoryBlock> found = rs::find_first_memory_block(machine.memory, std::nullopt);
  if (!found) return;
  const uint16_t first = found->segment;
  const rs::MemoryChain chain = rs::read_memory_chain(machine.memory, first);
  check(chain.ends_in_last && !chain.blocks.empty(), "a chain found ends in its last block");
  for (const rs::MemoryBlock& block : chain.blocks) {
    check(block.end() <= rs::Memory::CONVENTIONAL_END_SEGMENT, "a block lies in conventional memory");
  }
  const rs::FarPointer lists = machine.dos.list_of_lists();
  machine.memory.set_word(lists.segment, static_cast<uint16_t>(lists.offset - 2), first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < HEADER_BYTES) return 0;
  const std::span<const uint8_t> input(data, size);
  rs::fuzz::FuzzPc fuzz_pc;
  rs::Pc& machine = *fuzz_pc.machine;
  if (input[0] == 0) {
    rs::build_clean_dos_memory(machine);
  } else {
    std::ranges::fill(machine.memory.bytes(), input[1]);
  }
  if (input[2] & 1) {
    machine.dos.set_list_of_lists({word_at(input, 3), word_at(input, 5)});
    machine.dos.set_program_segment(word_at(input, 7));
  }
  patches_apply(machine.memory, input.subspan(HEADER_BYTES));
  if (input[2] & 2) chain_from_search(machine);

  rs::memory_scan();
  rs::fuzz::check(machine.memory.interrupts_enabled(), "interrupts are on again after the scan");
  return 0;
}
