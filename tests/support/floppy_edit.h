#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rs::test {

// Byte-level edits of a 1.44M FAT12 floppy image in memory, for tests that
// damage a disk on purpose: a boot sector, two FATs of nine sectors, 224
// root entries, then clusters of one sector.
inline constexpr size_t FLOPPY_FAT1 = 512;
inline constexpr size_t FLOPPY_FAT2 = 512 * 10;
inline constexpr size_t FLOPPY_ROOT = 512 * 19;
inline constexpr size_t FLOPPY_DATA = 512 * 33;

using FloppyBytes = std::vector<uint8_t>;

// The offset of the root entry with this 11-character name ("GAME    COM").
size_t floppy_entry_of(const FloppyBytes& image, const std::string& name11);
uint32_t floppy_fat_get(const FloppyBytes& image, uint32_t cluster);
// Sets the entry in both FAT copies.
void floppy_fat_set(FloppyBytes& image, uint32_t cluster, uint32_t value);
// The clusters of a root file's chain, at most `limit` of them.
std::vector<uint32_t> floppy_chain_of(const FloppyBytes& image, const std::string& name11, size_t limit);

}  // namespace rs::test
