// Teledisk's advanced compression expanded: never past its limit, and the
// header it gives is a normal one whose check value holds.
#include <cstdint>
#include <span>

#include "fuzz_pc.h"
#include "host/images/decoders/teledisk_expand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t LIMIT = 1 << 20;
  const auto expanded = rs::teledisk_expand({data, size}, LIMIT);
  if (!expanded) return 0;
  rs::fuzz::check(expanded->size() <= LIMIT, "the expansion keeps its limit");
  rs::fuzz::check((*expanded)[0] == 'T' && (*expanded)[1] == 'D', "the header is a normal one");
  const uint16_t crc = rs::teledisk_crc(std::span(*expanded).first(10));
  rs::fuzz::check(((*expanded)[10] | ((*expanded)[11] << 8)) == crc, "the header's check value holds");
  return 0;
}
