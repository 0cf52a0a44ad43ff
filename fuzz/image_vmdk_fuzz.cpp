// A file opened as a disk image by the decoders of VMDK: see
// image_fuzz.h for what is checked.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return rs::fuzz::fuzz_decoders({"VMDK"}, data, size);
}
