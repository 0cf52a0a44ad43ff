/*
 * Each function reads the host's local time afresh and converts it, either to DOS's date structure
 * or to a packed 16-bit word.
 */
#include "host/host_clock.h"

#include <ctime>

namespace rs {

namespace {
std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return parts;
}
}  // namespace

DosDate host_date() {
  const std::tm t = local_now();
  return {static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint8_t>(t.tm_mon + 1),
          static_cast<uint8_t>(t.tm_mday), static_cast<uint8_t>(t.tm_wday)};
}

uint16_t host_dos_time() {
  const std::tm t = local_now();
  // Seconds are stored halved to fit five bits: 13:45:31 packs 13, 45 and 15 into 6DAFh.
  return static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

uint16_t host_dos_date() {
  const std::tm t = local_now();
  // The year field counts from 1980, so an earlier clock is held at 0 instead of going negative.
  const int year = t.tm_year + 1900 < 1980 ? 0 : t.tm_year + 1900 - 1980;
  return static_cast<uint16_t>((year << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

}  // namespace rs
