/*
 * Turns the host's current local time into DOS date and time fields through one helper: months are
 * shifted from 0-based to 1-based, and the year from an offset of 1900 to the full number.
 */
#include "host/clock.h"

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

DosTime host_time() {
  const std::tm t = local_now();
  return {static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min), static_cast<uint8_t>(t.tm_sec)};
}

}  // namespace rs
