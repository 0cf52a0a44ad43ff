#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/text_format.h"

namespace rs {

inline constexpr int VIRUS_HIT_COUNT = 80;  // 73 file viruses, then 7 boot viruses
inline constexpr int FIRST_BOOT_HIT = 73;

struct VirusHit {
  std::string_view name;
  uint16_t count = 0;
};

struct ScanTallies {
  uint32_t directories = 0;
  uint32_t files = 0;
  uint32_t hidden = 0;
  uint32_t programs = 0;
  uint32_t infected = 0;
  uint16_t boot_infections = 0;
  std::array<VirusHit, VIRUS_HIT_COUNT> hits{};
};

ScanTallies& scan_tallies();

void reset_tallies();
void reset_hits();
void report_line_args(std::string_view format, std::span<const FormatArg> args);
void show_summary();
// Tells the findings' listener the counters and hits of the turn on a drive.
void tell_turn_summary(char drive);

template <typename... Args>
void report_line(std::string_view format_string, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  report_line_args(format_string, list);
}

}  // namespace rs
