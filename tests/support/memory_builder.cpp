#include "support/memory_builder.h"

#include <algorithm>

namespace rs::test {

MemoryBuilder& MemoryBuilder::kilobytes(uint16_t kilobytes) {
  machine_.memory.set_word(Memory::BIOS_MEMORY_SIZE_WORD, kilobytes);
  return *this;
}

MemoryBuilder& MemoryBuilder::list_of_lists(FarPointer lists, uint16_t first_block) {
  machine_.memory.set_word(lists.segment, static_cast<uint16_t>(lists.offset - 2), first_block);
  machine_.dos.set_list_of_lists(lists);
  return *this;
}

MemoryBuilder& MemoryBuilder::dos_list_of_lists(FarPointer lists, uint16_t first_block) {
  list_of_lists(lists, first_block);
  Memory& memory = machine_.memory;
  memory.set_word(lists.segment, static_cast<uint16_t>(lists.offset + 0x10), 512);
  memory.set_word(lists.segment, static_cast<uint16_t>(lists.offset + 0x22), 0xFFFF);  // the last device
  memory.set_word(lists.segment, static_cast<uint16_t>(lists.offset + 0x24), 0xFFFF);
  memory.set_word(lists.segment, static_cast<uint16_t>(lists.offset + 0x26), 0x8004);
  const char name[] = "NUL     ";
  for (uint16_t i = 0; i < 8; ++i) {
    memory.set_byte(lists.segment, static_cast<uint16_t>(lists.offset + 0x2C + i), static_cast<uint8_t>(name[i]));
  }
  return *this;
}

MemoryBuilder& MemoryBuilder::block(uint16_t segment, uint8_t mark, uint16_t owner,
                                    uint16_t paragraphs) {
  machine_.memory.set_byte(segment, 0, mark);
  machine_.memory.set_word(segment, 1, owner);
  machine_.memory.set_word(segment, 3, paragraphs);
  return *this;
}

std::vector<uint16_t> MemoryBuilder::chain(uint16_t first, std::initializer_list<ChainBlock> blocks) {
  std::vector<uint16_t> segments;
  uint16_t segment = first;
  size_t left = blocks.size();
  for (const ChainBlock& b : blocks) {
    block(segment, --left == 0 ? MARK_LAST : MARK_NEXT, b.owner, b.paragraphs);
    segments.push_back(segment);
    segment = static_cast<uint16_t>(segment + 1 + b.paragraphs);
  }
  segments.push_back(segment);
  return segments;
}

MemoryBuilder& MemoryBuilder::vector(uint8_t number, FarPointer handler) {
  machine_.memory.set_word(0, static_cast<uint16_t>(number * 4), handler.offset);
  machine_.memory.set_word(0, static_cast<uint16_t>(number * 4 + 2), handler.segment);
  return *this;
}

MemoryBuilder& MemoryBuilder::bytes(uint16_t segment, uint16_t offset,
                                    std::initializer_list<uint8_t> values) {
  for (uint8_t value : values) machine_.memory.set_byte(segment, offset++, value);
  return *this;
}

MemoryBuilder& MemoryBuilder::fill(uint8_t value) {
  std::ranges::fill(machine_.memory.bytes(), value);
  return *this;
}

MemoryChanges operator+(MemoryChanges a, const MemoryChanges& b) {
  a.insert(b.begin(), b.end());
  return a;
}

std::vector<uint8_t> memory_snapshot(const Memory& memory) {
  return {memory.bytes().begin(), memory.bytes().end()};
}

MemoryChanges memory_changes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  MemoryChanges changes;
  for (uint32_t address = 0; address < std::min(before.size(), after.size()); ++address) {
    if (before[address] != after[address]) changes[address] = after[address];
  }
  return changes;
}

MemoryChanges memory_changes(const std::vector<uint8_t>& before, const Memory& after) {
  return memory_changes(before, memory_snapshot(after));
}

MemoryChanges memory_writes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                            const MemoryChanges& expected) {
  MemoryChanges writes = memory_changes(before, after);
  for (const auto& [address, value] : expected) {
    if (address < after.size()) writes[address] = after[address];
  }
  return writes;
}

MemoryChanges memory_writes(const std::vector<uint8_t>& before, const Memory& after,
                            const MemoryChanges& expected) {
  return memory_writes(before, memory_snapshot(after), expected);
}

MemoryChanges expected_changes(uint16_t segment, const std::vector<ExpectedWrite>& writes) {
  MemoryChanges changes;
  for (const ExpectedWrite& write : writes) {
    uint16_t offset = write.offset;
    for (uint8_t value : write.bytes) changes[Memory::linear(segment, offset++)] = value;
  }
  return changes;
}

}  // namespace rs::test
