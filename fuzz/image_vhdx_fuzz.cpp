// A file opened as a VHDX: see image_fuzz.h for what is checked. A VHDX
// keeps its headers, tables and blocks at 64 KiB and megabyte boundaries of
// a file of some megabytes, mostly zeros between them; so that the fuzzer
// works on the bytes that are read, the input is laid out as the first KiB
// of each 64 KiB of the file, the rest left zeros (the seeds are images made
// by qemu-img, so shortened).
#include "image_fuzz.h"

namespace {

constexpr size_t SLOT = 64 * 1024;
constexpr size_t KEPT = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file((size + KEPT - 1) / KEPT * SLOT);
  for (size_t at = 0; at < size; at += KEPT) {
    std::copy_n(data + at, std::min(KEPT, size - at), file.begin() + static_cast<std::ptrdiff_t>(at / KEPT * SLOT));
  }
  const auto source = rs::fuzz::image_in_memory(file.data(), file.size());
  const rs::DiskImageDecoder* decoder = rs::fuzz::chosen_decoder({"VHDX"}, *source);
  rs::fuzz::check(decoder != nullptr, "the decoder is in the list");
  std::string error;
  const auto store = decoder->decode(rs::DiskImageFile::of(source), error);
  rs::fuzz::check(store != nullptr || !error.empty(), "a refused image has a reason");
  if (store) rs::fuzz::read_around(*store, data, size);
  return 0;
}

// libvhdi (20210425) loses a metadata table entry of 24 bytes when it
// refuses a damaged metadata table: its fault, not the program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvhdi_metadata_table_entry_initialize\n"; }
