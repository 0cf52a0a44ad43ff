// A virus that varies its decoder from copy to copy: the key, the count and
// the start of the enciphered part are read from the decoder's instructions.
#include <optional>

#include "scan/repair/repair_routines.h"
#include "scan/repair/repair_steps.h"

namespace rs {

using namespace repair;

namespace {

constexpr uint8_t MOV_AX = 0xb8;
constexpr uint8_t MOV_CX = 0xb9;
constexpr uint8_t MOV_DX = 0xba;
constexpr uint8_t MOV_DI = 0xbf;
constexpr int32_t SCAN_BYTES = 0x20;

struct Decoder {
  int32_t start = 0;   // first enciphered byte, from the load of DI
  uint16_t key = 0;    // AX
  uint16_t count = 0;  // CX
};

// The last load of each register among the first bytes of the virus.
std::optional<Decoder> find_decoder(int32_t entry) {
  std::optional<int32_t> start;
  std::optional<uint16_t> key;
  std::optional<uint16_t> count;
  for (int32_t x = entry; x < entry + SCAN_BYTES; ++x) {
    const uint8_t opcode = B(x);
    if (opcode == MOV_DI) start = int32_t{W(x + 1)} - 0x100;
    if (opcode == MOV_AX) key = W(x + 1);
    if (opcode == MOV_CX) count = W(x + 1);
  }
  if (!start || !key || !count) return std::nullopt;
  return Decoder{*start, *key, *count};
}

// Word steps one byte apart, the key rising and the count falling.
void decode(Decoder decoder) {
  const int32_t end = decoder.start + decoder.count;
  for (int32_t x = decoder.start; x < end; ++x) {
    image_set_word(x, static_cast<uint16_t>(W(x) ^ decoder.key ^ decoder.count));
    ++decoder.key;
    --decoder.count;
  }
}

// The decoded body loads DX with the address of the saved host bytes.
std::optional<int32_t> find_saved_bytes(int32_t from) {
  for (int32_t x = from; x < from + SCAN_BYTES; ++x) {
    if (B(x) == MOV_DX) return int32_t{W(x + 1)} - 0x70;
  }
  return std::nullopt;
}

}  // namespace

// The base holds only the order in which the match found the decoder's two
// XORs; both orders are repaired alike. A miss after decoding leaves the image
// partly decoded: the failed result keeps it from being written back.
uint16_t R29() {
  return repair_run([] {
    const int32_t entry = int32_t{W(1)} + 3;
    const std::optional<Decoder> decoder = find_decoder(entry);
    // A scan that ran off the image leaves nothing trustworthy to decode with.
    if (!decoder || file_image().fault) return false;
    decode(*decoder);
    const std::optional<int32_t> saved = find_saved_bytes(decoder->start);
    if (!saved) return false;
    restore_start3(*saved);
    truncate_at(entry);
    return true;
  });
}

}  // namespace rs
