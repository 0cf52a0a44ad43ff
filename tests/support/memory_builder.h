#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

#include "platform/pc.h"

namespace rs::test {

inline constexpr uint8_t MARK_NEXT = 'M';
inline constexpr uint8_t MARK_LAST = 'Z';

// One memory control block of a chain built by MemoryBuilder::chain.
struct ChainBlock {
  uint16_t owner = 0;
  uint16_t paragraphs = 0;
};

// Builds the PC's memory for a test: the BIOS's memory size, DOS's list of
// lists, a chain of memory control blocks, and resident viruses planted as
// nothing but their two signatures.
class MemoryBuilder {
 public:
  explicit MemoryBuilder(Pc& machine) : machine_(machine) {}

  MemoryBuilder& kilobytes(uint16_t kilobytes);
  MemoryBuilder& list_of_lists(FarPointer lists, uint16_t first_block);
  // The same, with the fields DOS keeps in the list: the largest sector of
  // 512 bytes and the NUL device's header, a character device.
  MemoryBuilder& dos_list_of_lists(FarPointer lists, uint16_t first_block);
  MemoryBuilder& block(uint16_t segment, uint8_t mark, uint16_t owner, uint16_t paragraphs);
  // Blocks one after another from `first`, the last marked 'Z'. Returns their
  // segments and, last, the segment just past the chain.
  std::vector<uint16_t> chain(uint16_t first, std::initializer_list<ChainBlock> blocks);
  // The far pointer of interrupt `number` in the vector table.
  MemoryBuilder& vector(uint8_t number, FarPointer handler);
  MemoryBuilder& bytes(uint16_t segment, uint16_t offset, std::initializer_list<uint8_t> values);
  MemoryBuilder& fill(uint8_t value);
  // Entry `entry`'s two signatures at `segment`; entries 9 and 15 carry the
  // segment in bytes 3 and 4 of both, low byte first. It needs the memory
  // scan's table, so it is built with the memory scan's test support
  // (memory_plant.cpp) and the rest of the builder with the PC's.
  MemoryBuilder& plant(int entry, uint16_t segment);

 private:
  Pc& machine_;
};

// What changed between two copies of memory: linear address -> new byte.
using MemoryChanges = std::map<uint32_t, uint8_t>;

// Both sets of changes together.
MemoryChanges operator+(MemoryChanges a, const MemoryChanges& b);

std::vector<uint8_t> memory_snapshot(const Memory& memory);
MemoryChanges memory_changes(const std::vector<uint8_t>& before, const Memory& after);
MemoryChanges memory_changes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after);
// What changed, together with the bytes now at the addresses in `expected`:
// a write may leave a byte as it was, and must still be seen to be made.
MemoryChanges memory_writes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                            const MemoryChanges& expected);
MemoryChanges memory_writes(const std::vector<uint8_t>& before, const Memory& after,
                            const MemoryChanges& expected);

// Bytes written at segment:offset, as a change set.
struct ExpectedWrite {
  uint16_t offset = 0;
  std::vector<uint8_t> bytes;
};
MemoryChanges expected_changes(uint16_t segment, const std::vector<ExpectedWrite>& writes);

}  // namespace rs::test
