#include "host/images/memory_dump.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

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

// DOS's list of lists must give the first block in the word in front of it.
// Rather than write that word into the dump, point at a place that already
// holds it: first where DOS keeps its own, in its low area below the first
// block, then anywhere in the megabyte.
std::optional<FarPointer> list_of_lists_for(const Memory& memory, uint16_t first_block) {
  std::optional<uint32_t> word = find_word(memory, first_block, DOS_LOW_AREA, first_block * 16u);
  if (!word) word = find_word(memory, first_block, 0, Memory::SIZE);
  if (!word) return std::nullopt;
  return FarPointer{static_cast<uint16_t>(*word >> 4), static_cast<uint16_t>((*word & 0xF) + 2)};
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

std::string hex_segment(uint16_t segment) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += DIGITS[(segment >> shift) & 0xF];
  return text + "h";
}

}  // namespace

bool load_memory_dump(Pc& machine, const std::string& file, std::optional<uint16_t> first_mcb,
                      std::string& error) {
  if (!read_dump(machine.memory, file, error)) return false;
  const std::optional<uint16_t> first = first_mcb ? first_mcb : find_memory_chain(machine.memory);
  if (!first) {
    error = "memory dump " + file + " holds no chain of DOS memory control blocks; give the first with --first-mcb";
    return false;
  }
  const std::optional<FarPointer> lists = list_of_lists_for(machine.memory, *first);
  if (!lists) {
    error = "memory dump " + file + " holds the segment of its first memory control block, " + hex_segment(*first) +
            ", nowhere for DOS's list of lists to give it";
    return false;
  }
  machine.dos.set_list_of_lists(*lists);
  machine.dos.set_program_segment(program_segment_in(read_memory_chain(machine.memory, *first), *first));
  return true;
}

}  // namespace rs
