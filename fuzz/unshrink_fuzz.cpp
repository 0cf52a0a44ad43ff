// Any bytes as a Shrink stream (ZIP method 1); see packed_fuzz.h.
#include "host/containers/methods/unshrink.h"
#include "packed_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rs::fuzz::PackedInput input;
  if (!rs::fuzz::packed_input(data, size, input)) return 0;
  auto expander = rs::make_unshrink(input.packed, input.size);
  rs::fuzz::expand_checked(*expander, input.size);
  return 0;
}
