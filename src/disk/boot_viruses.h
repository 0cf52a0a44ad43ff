#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/bios_disk.h"

namespace rs {

struct BootVirusEntry {
  uint16_t offset;
  std::array<uint8_t, 8> signature;
};

inline constexpr int BOOT_VIRUS_COUNT = 7;
extern const std::array<BootVirusEntry, BOOT_VIRUS_COUNT> boot_virus_table;

void scan_boot_sector(char letter);
int check_boot_sector(char letter);
// Index of the first row found, or -1; sector tells which buffer held it.
int find_boot_virus(const uint8_t*& sector);
bool boot_signature_equal(const uint8_t* bytes, int index);

// The test of a sector of a disk image the walk met (its partition sector or
// a boot sector), named by `where`, the image's path, and lying at
// `byte_offset` of the image file where that is known: 1 after a find, which
// is reported and counted as a drive's is, else -1.
int check_found_boot_sector(const char* where, bool partition_sector, std::span<const uint8_t, SECTOR_BYTES> sector,
                            std::optional<uint64_t> byte_offset);

}  // namespace rs
