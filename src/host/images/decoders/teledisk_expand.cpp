#include "host/images/decoders/teledisk_expand.h"

#include <array>

namespace rs {

namespace {

constexpr size_t WINDOW = 4096;
constexpr size_t LONGEST_MATCH = 60;
constexpr size_t SHORTEST_MATCH = 3;
constexpr int SYMBOLS = 256 - (SHORTEST_MATCH - 1) + LONGEST_MATCH;  // bytes, then match lengths
constexpr int NODES = SYMBOLS * 2 - 1;
constexpr int ROOT = NODES - 1;
constexpr uint16_t MOST_FREQUENCY = 0x8000;
constexpr uint16_t CRC_POLYNOMIAL = 0xA097;

// The fixed code of a match distance's upper 6 bits: value v takes
// LENGTHS[band] bits for the bands of values below, read as the first byte
// of the code.
struct DistanceBand {
  int values;
  int bits;
};
constexpr std::array<DistanceBand, 6> DISTANCE_BANDS = {{{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}}};

struct DistanceCodes {
  std::array<uint8_t, 256> value{};
  std::array<uint8_t, 256> bits{};
};

constexpr DistanceCodes distance_codes() {
  DistanceCodes codes;
  int at = 0;
  int value = 0;
  for (const DistanceBand& band : DISTANCE_BANDS) {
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

// The adaptive Huffman tree of symbols: leaves are NODES + symbol in
// `child`, and the tree is kept ordered by frequency.
class SymbolTree {
 public:
  SymbolTree() {
    for (int i = 0; i < SYMBOLS; ++i) {
      frequency_[i] = 1;
      child_[i] = i + NODES;
      parent_[i + NODES] = i;
    }
    for (int i = 0, j = SYMBOLS; j <= ROOT; i += 2, ++j) {
      frequency_[j] = static_cast<uint16_t>(frequency_[i] + frequency_[i + 1]);
      child_[j] = i;
      parent_[i] = parent_[i + 1] = j;
    }
    frequency_[NODES] = 0xFFFF;
    parent_[ROOT] = 0;
  }

  int decode(BitReader& in) {
    int node = child_[ROOT];
    while (node < NODES) {
      const int b = in.bit();
      if (b < 0) return -1;
      node = child_[node + b];
    }
    const int symbol = node - NODES;
    update(symbol);
    return symbol;
  }

 private:
  void rebuild() {
    int j = 0;
    for (int i = 0; i < NODES; ++i) {
      if (child_[i] >= NODES) {
        frequency_[j] = static_cast<uint16_t>((frequency_[i] + 1) / 2);
        child_[j] = child_[i];
        ++j;
      }
    }
    for (int i = 0, n = SYMBOLS; n < NODES; i += 2, ++n) {
      const auto f = static_cast<uint16_t>(frequency_[i] + frequency_[i + 1]);
      int k = n - 1;
      while (f < frequency_[k]) --k;
      ++k;
      for (int m = n; m > k; --m) {
        frequency_[m] = frequency_[m - 1];
        child_[m] = child_[m - 1];
      }
      frequency_[k] = f;
      child_[k] = i;
    }
    for (int i = 0; i < NODES; ++i) {
      const int k = child_[i];
      parent_[k] = i;
      if (k < NODES) parent_[k + 1] = i;
    }
  }

  void update(int symbol) {
    if (frequency_[ROOT] == MOST_FREQUENCY) rebuild();
    int c = parent_[symbol + NODES];
    do {
      const uint16_t k = ++frequency_[c];
      int l = c + 1;
      if (k > frequency_[l]) {
        while (k > frequency_[++l]) {
        }
        --l;
        frequency_[c] = frequency_[l];
        frequency_[l] = k;
        const int i = child_[c];
        parent_[i] = l;
        if (i < NODES) parent_[i + 1] = l;
        const int j = child_[l];
        child_[l] = i;
        parent_[j] = c;
        if (j < NODES) parent_[j + 1] = c;
        child_[c] = j;
        c = l;
      }
      c = parent_[c];
    } while (c != 0);
  }

  std::array<uint16_t, NODES + 1> frequency_{};
  std::array<int, NODES + SYMBOLS> parent_{};
  std::array<int, NODES> child_{};
};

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

  std::array<uint8_t, WINDOW> window{};
  window.fill(' ');
  size_t r = WINDOW - LONGEST_MATCH;
  auto put = [&](uint8_t byte) {
    out.push_back(byte);
    window[r] = byte;
    r = (r + 1) % WINDOW;
  };
  BitReader in(image.subspan(TELEDISK_HEADER_BYTES));
  SymbolTree tree;
  for (;;) {
    const int symbol = tree.decode(in);
    if (symbol < 0) return out;
    if (symbol < 256) {
      if (out.size() >= limit) return std::nullopt;
      put(static_cast<uint8_t>(symbol));
      continue;
    }
    const int distance = decode_distance(in);
    if (distance < 0) return out;
    const size_t from = (r + WINDOW - static_cast<size_t>(distance) - 1) % WINDOW;
    const size_t length = static_cast<size_t>(symbol) - 256 + SHORTEST_MATCH;
    if (out.size() + length > limit) return std::nullopt;
    for (size_t k = 0; k < length; ++k) put(window[(from + k) % WINDOW]);
  }
}

}  // namespace rs
