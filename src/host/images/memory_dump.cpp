#include "host/images/memory_dump.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/machine/first_memory_block.h"
#include "platform/machine/memory_chain.h"
#include "platform/pc.h"

namespace rs {
namespace {

constexpr uint32_t DOS_LOW_AREA = 0x0500;  // past the vectors and the BIOS data area

bool read_dump(Memory& memory, const std::string& file, std::string& error) {
  std::error_code ignored;
  if (std::filesystem::is_directory(file, ignored)) {
    error = "memory dump " + file + " is a folder, not a file";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open memory dump " + file + ": " + std::strerror(errno);
    return false;
  }
  std::span<uint8_t> bytes = memory.bytes();
  std::ranges::fill(bytes, 0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) {
    error = "cannot read memory dump " + file;
    return false;
  }
  if (!in.eof() && in.peek() != std::ifstream::traits_type::eof()) {
    error = "memory dump " + file + " is larger than 1 MiB";
    return false;
  }
  return true;
}

std::optional<uint32_t> find_word(const Memory& memory, uint16_t value, uint32_t from, uint32_t to) {
  const auto low = static_cast<uint8_t>(value & 0xFF);
  const auto high = static_cast<uint8_t>(value >> 8);
  for (uint32_t address = from; address + 1 < to; ++address) {
    if (memory.byte(address) == low && memory.byte(address + 1) == high) return address;
  }
  return std::nullopt;
}

// A pointer to the list of lists whose offset leaves room for the word in
// front of it within the same segment.
FarPointer list_of_lists_at(uint32_t list) {
  const uint32_t word = list - 2;
  return {static_cast<uint16_t>(word >> 4), static_cast<uint16_t>((word & 0xF) + 2)};
}

// DOS's list of lists must give the first block in the word in front of it.
// Where the dump's own list was found, that is the list. Otherwise, rather
// than write that word into the dump, point at a place that already holds
// it: first in DOS's low area below the first block, then anywhere in the
// megabyte.
std::optional<FarPointer> list_of_lists_for(const Memory& memory, const FirstMemoryBlock& first) {
  if (first.source == FirstBlockSource::list_of_lists) return list_of_lists_at(first.list_of_lists);
  std::optional<uint32_t> word = find_word(memory, first.segment, DOS_LOW_AREA, first.segment * 16u);
  if (!word) word = find_word(memory, first.segment, 0, Memory::SIZE);
  if (!word) return std::nullopt;
  return list_of_lists_at(*word + 2);
}

// DOS would have loaded this program into the first free block. A dump made
// with every block in use (by the program that took it, say) leaves it above
// the whole chain, so that all of low memory is searched.
uint16_t program_segment_in(const MemoryChain& chain, uint16_t first_block) {
  const auto free_block = std::ranges::find(chain.blocks, 0, &MemoryBlock::owner);
  if (free_block != chain.blocks.end()) return static_cast<uint16_t>(free_block->segment + 1);
  if (chain.blocks.empty()) return first_block;
  return static_cast<uint16_t>(chain.blocks.back().end());
}

std::string hex_word(uint16_t value) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += DIGITS[(value >> shift) & 0xF];
  return text;
}

std::string hex_segment(uint16_t segment) { return hex_word(segment) + "h"; }

std::string how_found(const FirstMemoryBlock& first, FarPointer lists) {
  switch (first.source) {
    case FirstBlockSource::given:
      return "given with --first-mcb";
    case FirstBlockSource::list_of_lists:
      return "named by DOS's list of lists at " + hex_word(lists.segment) + ":" + hex_word(lists.offset);
    case FirstBlockSource::chain:
      break;
  }
  return "found by following the chain from low memory";
}

}  // namespace

bool load_memory_dump(Pc& machine, const std::string& file, std::optional<uint16_t> first_mcb,
                      std::string& error, std::string* first_block_line) {
  if (!read_dump(machine.memory, file, error)) return false;
  const std::optional<FirstMemoryBlock> first = find_first_memory_block(machine.memory, first_mcb);
  if (!first) {
    error = "memory dump " + file + " holds no chain of DOS memory control blocks; give the first with --first-mcb";
    return false;
  }
  const std::optional<FarPointer> lists = list_of_lists_for(machine.memory, *first);
  if (!lists) {
    error = "memory dump " + file + " holds the segment of its first memory control block, " +
            hex_segment(first->segment) + ", nowhere for DOS's list of lists to give it";
    return false;
  }
  machine.dos.set_list_of_lists(*lists);
  const MemoryChain chain = read_memory_chain(machine.memory, first->segment);
  machine.dos.set_program_segment(program_segment_in(chain, first->segment));
  if (first_block_line) {
    *first_block_line = "memory dump " + file + ": first memory control block " + hex_segment(first->segment) +
                        ", " + how_found(*first, *lists);
  }
  return true;
}

}  // namespace rs
