#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rs {

// The LZSS stream of Teledisk's advanced compression: a 4,096-byte window,
// matches of 3 to 60 bytes.
inline constexpr size_t TELEDISK_WINDOW = 4096;
inline constexpr size_t TELEDISK_LONGEST_MATCH = 60;
inline constexpr size_t TELEDISK_SHORTEST_MATCH = 3;

// The fixed code of a match distance's upper 6 bits: the values of each
// band, counted on from the bands before it, take `bits` bits, read as the
// first byte of the code.
struct TelediskDistanceBand {
  int values;
  int bits;
};
inline constexpr std::array<TelediskDistanceBand, 6> TELEDISK_DISTANCE_BANDS = {
    {{1, 3}, {3, 4}, {8, 5}, {12, 6}, {24, 7}, {16, 8}}};

// The stream's adaptive Huffman tree of symbols: the 256 bytes, then the
// match lengths. A node's children are child(node) and the node after it; a
// leaf stands among the children as NODES + its symbol. The tree is kept
// ordered by frequency: after each symbol, update moves its leaf up past the
// nodes it now outnumbers, as the decoder and the encoder both must.
class TelediskTree {
 public:
  static constexpr int SYMBOLS = 256 - static_cast<int>(TELEDISK_SHORTEST_MATCH - 1) + TELEDISK_LONGEST_MATCH;
  static constexpr int NODES = SYMBOLS * 2 - 1;
  static constexpr int ROOT = NODES - 1;

  TelediskTree();

  int child(int node) const { return child_[node]; }
  int parent(int node) const { return parent_[node]; }
  void update(int symbol);

 private:
  void rebuild();

  std::array<uint16_t, NODES + 1> frequency_{};
  std::array<int, NODES + SYMBOLS> parent_{};
  std::array<int, NODES> child_{};
};

}  // namespace rs
