#include "host/images/decoders/teledisk_tree.h"

namespace rs {

namespace {

// A node this frequent halves the tree's frequencies before it counts more.
constexpr uint16_t MOST_FREQUENCY = 0x8000;

}  // namespace

TelediskTree::TelediskTree() {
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

void TelediskTree::rebuild() {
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

void TelediskTree::update(int symbol) {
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

}  // namespace rs
