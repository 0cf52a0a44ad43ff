// Any bytes as an Implode stream (ZIP method 6, the choice byte's bits 1 and
// 2 as the member's flags); see packed_fuzz.h.
#include "host/containers/methods/explode.h"
#include "packed_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rs::fuzz::PackedInput input;
  if (!rs::fuzz::packed_input(data, size, input)) return 0;
  const rs::ImplodeFlags flags{(input.choice & 2) != 0, (input.choice & 4) != 0};
  auto expander = rs::make_explode(input.packed, input.size, flags);
  rs::fuzz::expand_checked(*expander, input.size);
  return 0;
}
