#include "host/images/decoders/teledisk_expand.h"

#include <array>

#include "host/images/decoders/teledisk_tree.h"

namespace rs {

namespace {

constexpr uint16_t CRC_POLYNOMIAL = 0xA097;

// The first byte of a distance's code gives the value of its upper 6 bits
// and the length of the code.
struct DistanceCodes {
  std::array<uint8_t, 256> value{};
  std::array<uint8_t, 256> bits{};
};

constexpr DistanceCodes distance_codes() {
  DistanceCodes codes;
  int at = 0;
  int value = 0;
  for (const TelediskDistanceBand& band : TELEDISK_DISTANCE_BANDS) {
    for (int v = 0; v < band.values; ++v, ++value) {
      for (int i = 0; i < (1 << (8 - band.bits)); ++i, ++at) {
        codes.value[at] = static_cast<uint8_t>(value);
        codes.bits[at] = static_cast<uint8_t>(band.bits);
      }
    }
  }
  return codes;
}

constexpr DistanceCodes DISTANCE_CODES = distance_codes();

class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // -1 once the bytes have run out.
  int bit() {
    if (at_ >= bytes_.size() * 8) return -1;
    const int b = (bytes_[at_ / 8] >> (7 - at_ % 8)) & 1;
    ++at_;
    return b;
  }
  int byte() {
    int value = 0;
    for (int i = 0; i < 8; ++i) {
      const int b = bit();
      if (b < 0) return -1;
      value = (value << 1) | b;
    }
    return value;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// A symbol read from the root down to its leaf, its count then raised.
int decode_symbol(TelediskTree& tree, BitReader& in) {
  int node = tree.child(TelediskTree::ROOT);
  while (node < TelediskTree::NODES) {
    const int b = in.bit();
    if (b < 0) return -1;
    node = tree.child(node + b);
  }
  const int symbol = node - TelediskTree::NODES;
  tree.update(symbol);
  return symbol;
}

int decode_distance(BitReader& in) {
  int first = in.byte();
  if (first < 0) return -1;
  const int upper = DISTANCE_CODES.value[first] << 6;
  for (int n = DISTANCE_CODES.bits[first] - 2; n > 0; --n) {
    const int b = in.bit();
    if (b < 0) return -1;
    first = (first << 1) | b;
  }
  return upper | (first & 0x3F);
}

}  // namespace

uint16_t teledisk_crc(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  for (uint8_t byte : bytes) {
    crc = static_cast<uint16_t>(crc ^ (byte << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ CRC_POLYNOMIAL : crc << 1);
    }
  }
  return crc;
}

std::optional<std::vector<uint8_t>> teledisk_expand(std::span<const uint8_t> image, size_t limit) {
  if (image.size() < TELEDISK_HEADER_BYTES || image[0] != 't' || image[1] != 'd') return std::nullopt;
  std::vector<uint8_t> out(image.begin(), image.begin() + TELEDISK_HEADER_BYTES);
  out[0] = 'T';
  out[1] = 'D';
  const uint16_t crc = teledisk_crc(std::span(out).first(10));
  out[10] = static_cast<uint8_t>(crc);
  out[11] = static_cast<uint8_t>(crc >> 8);

  std::array<uint8_t, TELEDISK_WINDOW> window{};
  window.fill(' ');
  size_t r = TELEDISK_WINDOW - TELEDISK_LONGEST_MATCH;
  auto put = [&](uint8_t byte) {
    out.push_back(byte);
    window[r] = byte;
    r = (r + 1) % TELEDISK_WINDOW;
  };
  BitReader in(image.subspan(TELEDISK_HEADER_BYTES));
  TelediskTree tree;
  for (;;) {
    const int symbol = decode_symbol(tree, in);
    if (symbol < 0) return out;
    if (symbol < 256) {
      if (out.size() >= limit) return std::nullopt;
      put(static_cast<uint8_t>(symbol));
      continue;
    }
    const int distance = decode_distance(in);
    if (distance < 0) return out;
    const size_t from = (r + TELEDISK_WINDOW - static_cast<size_t>(distance) - 1) % TELEDISK_WINDOW;
    const size_t length = static_cast<size_t>(symbol) - 256 + TELEDISK_SHORTEST_MATCH;
    if (out.size() + length > limit) return std::nullopt;
    for (size_t k = 0; k < length; ++k) put(window[(from + k) % TELEDISK_WINDOW]);
  }
}

}  // namespace rs
