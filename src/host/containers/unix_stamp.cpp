#include "host/containers/unix_stamp.h"

#include <algorithm>

namespace rs {

FatStamp dos_stamp_of(time_t seconds) {
  std::tm t{};
  localtime_r(&seconds, &t);
  if (t.tm_year + 1900 < 1980) return fat_stamp(DosDate{1980, 1, 1}, DosTime{});
  const DosDate date{static_cast<uint16_t>(std::min(t.tm_year + 1900, 2107)), static_cast<uint8_t>(t.tm_mon + 1),
                     static_cast<uint8_t>(t.tm_mday), static_cast<uint8_t>(t.tm_wday)};
  return fat_stamp(date, DosTime{static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min),
                                 static_cast<uint8_t>(t.tm_sec)});
}

}  // namespace rs
