#include "report/tallies.h"
#include "scan/file_image.h"
#include "scan/virus_table.h"

namespace rs {

namespace {

constexpr uint16_t EXE_MARK = 0x5A4D;  // "MZ"

bool kind_accepted(uint16_t kinds, uint16_t kind) {
  return (kinds & (kind == KIND_EXE ? KINDS_EXE : KINDS_COM)) != 0;
}

bool entry_matches(const VirusEntry& entry) {
  const auto& context = file_context();
  return (signature_equal(entry.offset1, entry.signature1) &&
          signature_equal(entry.offset2, entry.signature2)) ||
         context.forced_match != 0;
}

int match_rows() {
  auto& context = file_context();
  for (int row = 0; row < VIRUS_COUNT; ++row, ++context.virus_number) {
    const VirusEntry& entry = virus_table[row];
    if (entry.virus_length > context.size) continue;
    if (!kind_accepted(entry.kinds, context.kind)) continue;
    context.forced_match = 0;
    context.virus_length = entry.virus_length;
    context.base = entry.locate();
    const bool matches = entry_matches(entry);
    // A part of the file that could not be read ends the match: no verdict.
    if (file_image().read_failed) return 0;
    if (matches) {
      auto& hit = scan_tallies().hits[row];
      hit.count = static_cast<uint16_t>(hit.count + 1);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int virus_match(uint16_t with_header_test) {
  auto& context = file_context();
  auto& image = file_image();
  // Locate formulas over a clean or damaged file often point outside it; that
  // is part of matching, not a fault of whoever called, so the flag is kept.
  const bool fault_before = image.fault;
  if (with_header_test == 1) context.header_mismatch = static_cast<uint16_t>(exe_header_mismatch());
  context.virus_number = 1;
  context.kind = image_word(0) == EXE_MARK ? KIND_EXE : KIND_COM;
  const int matched = match_rows();
  image.fault = fault_before;
  return matched;
}

// Bytes outside the file never count as equal: the image reads them as 0, and
// a signature ending in 0 must not match a file that stops just before it.
int signature_equal(int16_t offset, const Signature& signature) {
  auto& image = file_image();
  const bool fault_before = image.fault;
  image.fault = false;
  const int32_t start = file_context().base + offset;
  int equal = 1;
  for (size_t i = 0; i < SIGNATURE_BYTES && equal; ++i) {
    if (image_byte(start + static_cast<int32_t>(i)) != signature[i]) equal = 0;
  }
  if (image.fault) equal = 0;
  image.fault = fault_before || image.fault;
  return equal;
}

int exe_header_mismatch() {
  const auto& context = file_context();
  if (context.kind == KIND_COM) return 0;
  const int32_t last = static_cast<int16_t>(image_word(2));
  const int32_t pages = static_cast<int16_t>(image_word(4));
  int32_t length = pages * 512;
  if (last != 0) length = length + last - 512;
  return length != context.size ? 1 : 0;
}

}  // namespace rs
