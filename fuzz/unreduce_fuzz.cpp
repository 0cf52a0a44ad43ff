// Any bytes as a Reduce stream (ZIP methods 2 to 5, the factor from the
// choice byte); see packed_fuzz.h.
#include "host/containers/methods/unreduce.h"
#include "packed_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rs::fuzz::PackedInput input;
  if (!rs::fuzz::packed_input(data, size, input)) return 0;
  auto expander = rs::make_unreduce(input.packed, input.size, 1 + input.choice % 4);
  rs::fuzz::expand_checked(*expander, input.size);
  return 0;
}
