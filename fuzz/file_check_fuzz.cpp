// The check of one file: any bytes loaded into the file image as a program of
// either extension, matched against the virus table.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_pc.h"
#include "scan/file_image.h"
#include "scan/virus_table.h"
#include "support/virus_fixture.h"

namespace {

void file_check(std::span<const uint8_t> bytes, uint16_t extension_kind) {
  using rs::fuzz::check;
  rs::test::load_file(bytes, extension_kind);
  const auto& image = rs::file_image();
  const auto& context = rs::file_context();
  const int32_t loaded = image.filled;

  const int matched = rs::virus_match(1);
  check(!image.fault, "the match leaves the fault flag as it found it");
  check(image.filled == loaded && context.size == static_cast<int32_t>(bytes.size()),
        "the match changes nothing of the file");
  if (matched == 0) return;
  check(context.virus_number >= 1 && context.virus_number <= rs::VIRUS_COUNT,
        "a match names a row of the table");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  rs::fuzz::FuzzPc fuzz_pc;
  file_check(bytes, rs::KIND_COM);
  fuzz_pc.restart();
  file_check(bytes, rs::KIND_EXE);
  return 0;
}
