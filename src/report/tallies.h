#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rs {

inline constexpr int VIRUS_HIT_COUNT = 80;  // 73 file viruses, then 7 boot viruses
inline constexpr int FIRST_BOOT_HIT = 73;

struct VirusHit {
  std::string_view name;
  uint16_t count = 0;
};

// The hits of a rule or signature of another signature engine.
struct EngineHit {
  std::string engine;
  std::string name;
  uint16_t count = 0;
};

struct ScanTallies {
  uint32_t directories = 0;
  uint32_t files = 0;
  uint32_t hidden = 0;
  uint32_t programs = 0;
  uint32_t infected = 0;
  uint16_t boot_infections = 0;
  uint16_t boot_restores = 0;  // boot sectors put back from the virus's copy, with switch R
  uint16_t found_boot_infections = 0;  // of the disk images the walk met
  std::array<VirusHit, VIRUS_HIT_COUNT> hits{};
  // Matches of other signature engines in the turn, and their hits in the
  // order first met; reset with the hits.
  uint32_t engine_finds = 0;
  std::vector<EngineHit> engine_hits;
  // Lines in the scan window that name a finding, a repair's result or a
  // file left out, since the shell last set it to 0.
  uint32_t result_lines = 0;
};

ScanTallies& scan_tallies();

void reset_tallies();
void reset_hits();

}  // namespace rs
