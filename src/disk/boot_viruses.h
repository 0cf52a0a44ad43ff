#pragma once

#include <array>
#include <cstdint>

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

}  // namespace rs
