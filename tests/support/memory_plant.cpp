#include "support/memory_builder.h"

#include <array>

#include "memscan/memory_scan.h"

namespace rs::test {

MemoryBuilder& MemoryBuilder::plant(int entry, uint16_t segment) {
  const MemorySignature& signature = memory_signatures.at(static_cast<size_t>(entry));
  const bool keeps_segment = entry == 9 || entry == 15;
  auto put = [&](uint16_t offset, const std::array<uint8_t, 7>& bytes) {
    for (uint16_t i = 0; i < bytes.size(); ++i) {
      machine_.memory.set_byte(segment, static_cast<uint16_t>(offset + i), bytes[i]);
    }
    if (keeps_segment) machine_.memory.set_word(segment, static_cast<uint16_t>(offset + 3), segment);
  };
  put(signature.offset1, signature.signature1);
  put(signature.offset2, signature.signature2);
  return *this;
}

}  // namespace rs::test
