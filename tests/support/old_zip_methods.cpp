#include "support/old_zip_methods.h"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <queue>

#include "support/test_bytes.h"
#include "support/zip_archive.h"

namespace rs::test {

namespace {

// ---- Shrink ----

constexpr uint16_t SHRINK_CODES = 8192;
constexpr uint16_t SHRINK_FIRST_FREE = 257;
constexpr uint16_t SHRINK_NONE = 0xFFFF;

// The table as the decoder keeps it, with the encoder's look-up beside it.
class ShrinkTable {
 public:
  ShrinkTable() { prefix_.fill(SHRINK_NONE); }

  uint16_t find(uint16_t prefix, uint8_t last) const {
    const auto found = children_.find({prefix, last});
    return found == children_.end() ? SHRINK_NONE : found->second;
  }
  bool full() const { return free_ == SHRINK_NONE; }
  uint16_t next() const { return free_; }
  // An entry made after a clear freed its prefix is in the decoder's table
  // too, but no string is found through it.
  void add(uint16_t prefix, uint8_t last) {
    if (full()) return;
    if (prefix < SHRINK_FIRST_FREE || taken_[prefix]) children_[{prefix, last}] = free_;
    prefix_[free_] = prefix;
    last_[free_] = last;
    taken_[free_] = true;
    free_ = next_free(free_);
  }
  void partial_clear() {
    std::array<bool, SHRINK_CODES> goes_on{};
    for (uint32_t c = SHRINK_FIRST_FREE; c < SHRINK_CODES; ++c) {
      if (taken_[c]) goes_on[prefix_[c]] = true;
    }
    for (uint32_t c = SHRINK_FIRST_FREE; c < SHRINK_CODES; ++c) {
      if (!taken_[c] || goes_on[c]) continue;
      const auto child = children_.find({prefix_[c], last_[c]});
      if (child != children_.end() && child->second == c) children_.erase(child);
      taken_[c] = false;
    }
    free_ = next_free(256);
  }

 private:
  uint16_t next_free(uint16_t from) const {
    for (uint32_t c = from + 1u; c < SHRINK_CODES; ++c) {
      if (!taken_[c]) return static_cast<uint16_t>(c);
    }
    return SHRINK_NONE;
  }
  std::array<uint16_t, SHRINK_CODES> prefix_{};
  std::array<uint8_t, SHRINK_CODES> last_{};
  std::array<bool, SHRINK_CODES> taken_{};
  std::map<std::pair<uint16_t, uint8_t>, uint16_t> children_;
  uint16_t free_ = SHRINK_FIRST_FREE;
};

class ShrinkWriter {
 public:
  void emit(uint16_t code) {
    while (code >= (1u << bits_)) {
      out_.bits(256, bits_);
      out_.bits(1, bits_);
      ++bits_;
    }
    out_.bits(code, bits_);
  }
  void clear() {
    out_.bits(256, bits_);
    out_.bits(2, bits_);
  }
  std::vector<uint8_t> done() { return out_.done(); }

 private:
  LowFirstBitWriter out_;
  int bits_ = 9;
};

// ---- LZ77 matches, for Reduce and Implode ----

struct Token {
  uint32_t distance = 0;  // 0: a literal
  uint32_t length = 0;
  uint8_t literal = 0;
};

// Greedy matches through a hash of two bytes; `fits(distance, length)` says
// whether a copy can be told.
template <typename Fits>
std::vector<Token> lz77_tokens(std::span<const uint8_t> bytes, uint32_t window, uint32_t shortest,
                               uint32_t longest, Fits fits) {
  std::vector<Token> tokens;
  std::vector<int64_t> head(1 << 16, -1);
  std::vector<int64_t> previous(bytes.size(), -1);
  auto key = [&](size_t at) { return (bytes[at] << 8) | bytes[at + 1]; };
  auto insert = [&](size_t at) {
    if (at + 1 >= bytes.size()) return;
    previous[at] = head[key(at)];
    head[key(at)] = static_cast<int64_t>(at);
  };
  for (size_t at = 0; at < bytes.size();) {
    uint32_t best_length = 0;
    uint32_t best_distance = 0;
    if (at + 1 < bytes.size()) {
      int tries = 64;
      for (int64_t from = head[key(at)]; from >= 0 && tries-- > 0; from = previous[from]) {
        const auto distance = static_cast<uint32_t>(at - from);
        if (distance > window) break;
        uint32_t length = 0;
        while (length < longest && at + length < bytes.size() && bytes[from + length] == bytes[at + length]) ++length;
        while (length >= shortest && !fits(distance, length)) --length;
        if (length >= shortest && length > best_length) {
          best_length = length;
          best_distance = distance;
        }
      }
    }
    if (best_length >= shortest) {
      tokens.push_back({best_distance, best_length, 0});
      for (uint32_t i = 0; i < best_length; ++i) insert(at + i);
      at += best_length;
    } else {
      tokens.push_back({0, 0, bytes[at]});
      insert(at);
      ++at;
    }
  }
  return tokens;
}

// ---- Implode's trees ----

// Huffman code lengths of at most 16 bits, every value given one.
std::vector<uint8_t> code_lengths(std::vector<uint64_t> counts) {
  for (;;) {
    using Node = std::pair<uint64_t, size_t>;
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    std::vector<size_t> parent(counts.size() * 2, 0);
    for (size_t i = 0; i < counts.size(); ++i) queue.push({counts[i] + 1, i});
    size_t next = counts.size();
    while (queue.size() > 1) {
      const Node a = queue.top();
      queue.pop();
      const Node b = queue.top();
      queue.pop();
      parent[a.second] = parent[b.second] = next;
      queue.push({a.first + b.first, next++});
    }
    const size_t root = next - 1;
    std::vector<uint8_t> lengths(counts.size());
    bool fits = true;
    for (size_t i = 0; i < counts.size(); ++i) {
      int depth = 0;
      for (size_t n = i; n != root; n = parent[n]) ++depth;
      lengths[i] = static_cast<uint8_t>(depth);
      fits = fits && depth <= 16;
    }
    if (fits) return lengths;
    for (auto& count : counts) count /= 2;
  }
}

// Codes made from the lengths as the format lays down.
std::vector<uint16_t> shannon_fano_codes(const std::vector<uint8_t>& lengths) {
  std::vector<size_t> order(lengths.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lengths[a] < lengths[b]; });
  std::vector<uint16_t> codes(lengths.size());
  uint32_t code = 0;
  for (size_t i = order.size(); i-- > 0;) {
    codes[order[i]] = static_cast<uint16_t>(code >> (16 - lengths[order[i]]));
    code += uint32_t{1} << (16 - lengths[order[i]]);
  }
  return codes;
}

void put_tree(std::vector<uint8_t>& out, const std::vector<uint8_t>& lengths) {
  std::vector<uint8_t> runs;
  for (size_t i = 0; i < lengths.size();) {
    size_t n = 1;
    while (n < 16 && i + n < lengths.size() && lengths[i + n] == lengths[i]) ++n;
    runs.push_back(static_cast<uint8_t>(((n - 1) << 4) | (lengths[i] - 1)));
    i += n;
  }
  out.push_back(static_cast<uint8_t>(runs.size() - 1));
  out.insert(out.end(), runs.begin(), runs.end());
}

struct Tree {
  std::vector<uint8_t> lengths;
  std::vector<uint16_t> codes;
  explicit Tree(const std::vector<uint64_t>& counts) : lengths(code_lengths(counts)), codes(shannon_fano_codes(lengths)) {}
  void put(LowFirstBitWriter& out, size_t value) const { out.code(codes[value], lengths[value]); }
};

}  // namespace

std::vector<uint8_t> shrink_stream(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};
  ShrinkTable table;
  ShrinkWriter writer;
  uint16_t current = bytes[0];
  for (size_t at = 1; at <= bytes.size(); ++at) {
    if (at < bytes.size()) {
      const uint16_t longer = table.find(current, bytes[at]);
      if (longer != SHRINK_NONE) {
        current = longer;
        continue;
      }
    }
    writer.emit(current);
    if (at == bytes.size()) break;
    // As PKZIP does, a full table is cleared at once. The decoder adds this
    // code's entry when it reads the next one, after the clear.
    if (table.full()) {
      writer.clear();
      table.partial_clear();
    }
    table.add(current, bytes[at]);
    current = bytes[at];
  }
  return writer.done();
}

std::vector<uint8_t> reduce_stream(std::span<const uint8_t> bytes, int factor) {
  const uint32_t mask = 0xFFu >> factor;
  const auto fits = [&](uint32_t distance, uint32_t length) {
    return ((distance - 1) >> 8) > 0 || length - 3 > 0;  // the escape's byte is never 0
  };
  const auto tokens = lz77_tokens(bytes, 256u << factor, 3, mask + 255 + 3, fits);
  std::vector<uint8_t> inner;
  for (const Token& t : tokens) {
    if (t.distance == 0) {
      inner.push_back(t.literal);
      if (t.literal == 0x90) inner.push_back(0);
      continue;
    }
    const uint32_t length = t.length - 3;
    inner.push_back(0x90);
    inner.push_back(static_cast<uint8_t>((((t.distance - 1) >> 8) << (8 - factor)) | std::min(length, mask)));
    if (length >= mask) inner.push_back(static_cast<uint8_t>(length - mask));
    inner.push_back(static_cast<uint8_t>((t.distance - 1) & 0xFF));
  }
  // Each byte's followers: the 32 most frequent after it, in the inner stream.
  std::array<std::array<uint64_t, 256>, 256> pairs{};
  uint8_t last = 0;
  for (uint8_t c : inner) {
    ++pairs[last][c];
    last = c;
  }
  std::array<std::vector<uint8_t>, 256> followers;
  for (size_t j = 0; j < 256; ++j) {
    std::vector<uint8_t> seen;
    for (size_t c = 0; c < 256; ++c) {
      if (pairs[j][c] > 0) seen.push_back(static_cast<uint8_t>(c));
    }
    std::stable_sort(seen.begin(), seen.end(), [&](uint8_t a, uint8_t b) { return pairs[j][a] > pairs[j][b]; });
    if (seen.size() > 32) seen.resize(32);
    followers[j] = seen;
  }
  LowFirstBitWriter out;
  for (size_t j = 256; j-- > 0;) {
    out.bits(static_cast<uint32_t>(followers[j].size()), 6);
    for (uint8_t c : followers[j]) out.bits(c, 8);
  }
  last = 0;
  for (uint8_t c : inner) {
    const auto& set = followers[last];
    if (!set.empty()) {
      const auto found = std::find(set.begin(), set.end(), c);
      if (found == set.end()) {
        out.bits(1, 1);
        out.bits(c, 8);
      } else {
        int index_bits = 1;
        while ((1u << index_bits) < set.size()) ++index_bits;
        out.bits(0, 1);
        out.bits(static_cast<uint32_t>(found - set.begin()), index_bits);
      }
    } else {
      out.bits(c, 8);
    }
    last = c;
  }
  return out.done();
}

std::vector<uint8_t> implode_stream(std::span<const uint8_t> bytes, const ImplodeChoice& choice) {
  const uint32_t shortest = choice.literal_tree ? 3 : 2;
  const int low_bits = choice.large_window ? 7 : 6;
  const auto tokens = lz77_tokens(bytes, choice.large_window ? 8192 : 4096, shortest, shortest + 63 + 255,
                                  [](uint32_t, uint32_t) { return true; });
  std::vector<uint64_t> literal_counts(256), length_counts(64), distance_counts(64);
  for (const Token& t : tokens) {
    if (t.distance == 0) {
      ++literal_counts[t.literal];
    } else {
      ++length_counts[std::min<uint32_t>(t.length - shortest, 63)];
      ++distance_counts[(t.distance - 1) >> low_bits];
    }
  }
  const Tree literals(literal_counts), lengths(length_counts), distances(distance_counts);
  std::vector<uint8_t> head;
  if (choice.literal_tree) put_tree(head, literals.lengths);
  put_tree(head, lengths.lengths);
  put_tree(head, distances.lengths);
  LowFirstBitWriter out;
  for (uint8_t b : head) out.bits(b, 8);
  for (const Token& t : tokens) {
    if (t.distance == 0) {
      out.bits(1, 1);
      if (choice.literal_tree) {
        literals.put(out, t.literal);
      } else {
        out.bits(t.literal, 8);
      }
      continue;
    }
    out.bits(0, 1);
    out.bits((t.distance - 1) & ((1u << low_bits) - 1), low_bits);
    distances.put(out, (t.distance - 1) >> low_bits);
    const uint32_t length = t.length - shortest;
    lengths.put(out, std::min<uint32_t>(length, 63));
    if (length >= 63) out.bits(length - 63, 8);
  }
  return out.done();
}

PackedZipMember packed_member(const std::string& name, uint16_t method, std::span<const uint8_t> bytes,
                              const ImplodeChoice& implode) {
  PackedZipMember member{name, method, 0, {}, {bytes.begin(), bytes.end()}};
  if (method == 0) member.packed = member.original;
  if (method == 1) member.packed = shrink_stream(bytes);
  if (method >= 2 && method <= 5) member.packed = reduce_stream(bytes, method - 1);
  if (method == 6) {
    member.flags = static_cast<uint16_t>((implode.large_window ? 2 : 0) | (implode.literal_tree ? 4 : 0));
    member.packed = implode_stream(bytes, implode);
  }
  return member;
}

std::vector<uint8_t> packed_zip(const std::vector<PackedZipMember>& members) {
  constexpr uint16_t VERSION_1_0 = 10;
  constexpr uint16_t NEW_YEAR_1991 = 0x1621;
  constexpr uint32_t ARCHIVE_BIT = 0x20;
  std::vector<ZipEntry> entries;
  for (const PackedZipMember& m : members) {
    entries.push_back({.name = m.name,
                       .method = m.method,
                       .flags = m.flags,
                       .version = VERSION_1_0,
                       .date = NEW_YEAR_1991,
                       .crc = crc32_of(m.original),
                       .size = static_cast<uint32_t>(m.original.size()),
                       .data = m.packed,
                       .attributes = ARCHIVE_BIT});
  }
  return zip_archive(entries);
}

}  // namespace rs::test
