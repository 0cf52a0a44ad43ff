#include "memscan/neutralisation.h"

#include "platform/pc.h"

namespace rs {
namespace {

using Written = std::vector<uint32_t>;

void store(uint32_t address, uint8_t value, Written& written) {
  if (address >= Memory::SIZE) return;
  pc().memory.set_byte(address, value);
  written.push_back(address);
}

void put_bytes(uint32_t address, const PatchStep& step, Written& written) {
  for (uint32_t i = 0; i < step.length; ++i) store(address + i, step.bytes[i], written);
}

// The destination offset wraps inside its segment as a string move's would.
void copy_to_far_address(uint32_t base, const PatchStep& step, Written& written) {
  const Memory& memory = pc().memory;
  const uint32_t pointer = base + step.offset;
  const uint32_t source = base + step.source;
  if (pointer + 4 > Memory::SIZE || source + step.length > Memory::SIZE) return;
  const uint16_t offset = memory.word(pointer);
  const uint32_t segment = memory.word(pointer + 2);
  for (uint16_t i = 0; i < step.length; ++i) {
    store(segment * 16 + static_cast<uint16_t>(offset + i), memory.byte(source + i), written);
  }
}

}  // namespace

std::vector<uint32_t> neutralise(const PatchRow& row, uint16_t segment) {
  Memory& memory = pc().memory;
  Written written;
  memory.disable_interrupts();
  const uint32_t base = (static_cast<uint32_t>(segment) + row.paragraphs_on) * 16;
  for (const PatchStep& step : row.steps) {
    switch (step.kind) {
      case PatchKind::none:
        break;
      case PatchKind::write:
        put_bytes(base + step.offset, step, written);
        break;
      case PatchKind::write_if_vector_set:
        if (memory.word(step.source) != 0) put_bytes(base + step.offset, step, written);
        break;
      case PatchKind::copy_to_far_address:
        copy_to_far_address(base, step, written);
        break;
    }
  }
  if (row.interrupts_after == InterruptsAfter::enabled) memory.enable_interrupts();
  return written;
}

}  // namespace rs
