#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rs::test {

// Puts bytes into the file image as a load would and sets the facts a match
// leaves for the repair routine: kind, base and virus length.
void load_matched(std::span<const uint8_t> bytes, uint16_t kind, int32_t base,
                  uint16_t virus_length);

// The image's bytes from 0 to size − 1.
std::vector<uint8_t> image_contents();

// Bytes that differ from their neighbours and from every shift of
// themselves, so that a copy from the wrong place shows.
std::vector<uint8_t> pattern_bytes(size_t size, uint8_t seed = 0);

// A little-endian word at offset; the bytes grow with zeros if needed.
void set_word_at(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);
uint16_t word_at(std::span<const uint8_t> bytes, size_t offset);

}  // namespace rs::test
