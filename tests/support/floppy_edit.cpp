/*
 * Finds root entries by name and reads or changes 12-bit FAT entries directly in the image bytes.
 * A chain walk starts from the entry's first cluster and follows the FAT from there.
 */
#include "support/floppy_edit.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace rs::test {

size_t floppy_entry_of(const FloppyBytes& image, const std::string& name11) {
  for (size_t at = FLOPPY_ROOT; at < FLOPPY_DATA; at += 32) {
    if (std::equal(name11.begin(), name11.end(), image.begin() + static_cast<std::ptrdiff_t>(at))) return at;
  }
  ADD_FAILURE() << name11 << " has no entry";
  // The failure is already recorded; callers still get an offset inside the root directory.
  return FLOPPY_ROOT;
}

uint32_t floppy_fat_get(const FloppyBytes& image, uint32_t cluster) {
  // An entry takes one and a half bytes: cluster 3 starts at FAT byte 4 and uses the upper 12 bits
  // of that pair.
  const size_t at = FLOPPY_FAT1 + cluster + cluster / 2;
  const uint32_t pair = image[at] | (image[at + 1] << 8);
  return cluster % 2 ? pair >> 4 : pair & 0xFFF;
}

void floppy_fat_set(FloppyBytes& image, uint32_t cluster, uint32_t value) {
  for (const size_t fat : {FLOPPY_FAT1, FLOPPY_FAT2}) {
    const size_t at = fat + cluster + cluster / 2;
    uint32_t pair = image[at] | (image[at + 1] << 8);
    // Keeps the neighbouring entry's four bits; value must fit in 12 bits.
    pair = cluster % 2 ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value;
    image[at] = static_cast<uint8_t>(pair);
    image[at + 1] = static_cast<uint8_t>(pair >> 8);
  }
}

std::vector<uint32_t> floppy_chain_of(const FloppyBytes& image, const std::string& name11, size_t limit) {
  const size_t entry = floppy_entry_of(image, name11);
  std::vector<uint32_t> chain;
  // The limit also ends a chain that loops.
  for (uint32_t c = image[entry + 26] | (image[entry + 27] << 8); c >= 2 && c < 0xFF0 && chain.size() < limit;
       c = floppy_fat_get(image, c)) {
    chain.push_back(c);
  }
  return chain;
}

}  // namespace rs::test
