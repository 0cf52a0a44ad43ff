#include "support/unar_samples.h"

#include <numeric>

#include "support/test_bytes.h"

namespace rs::test {

namespace {

constexpr uint32_t ZOO_TAG = 0xFDC4A7DC;
constexpr size_t ZOO_HEADER = 34;
constexpr size_t ZOO_ENTRY = 51;
constexpr size_t LBR_SECTOR = 128;
constexpr size_t LBR_ENTRY = 32;
constexpr uint8_t RUN_MARK = 0x90;
constexpr int SQUEEZE_END = 256;

uint16_t crc16_ccitt(const std::vector<uint8_t>& bytes) {
  uint16_t crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

void zoo_entry(std::vector<uint8_t>& out, const std::string& name, size_t next, size_t data_at,
               const std::vector<uint8_t>& bytes) {
  put_le(out, ZOO_TAG, 4);
  out.push_back(1);  // entry type
  out.push_back(0);  // stored
  put_le(out, next, 4);
  put_le(out, data_at, 4);
  put_le(out, 0x1621, 2);  // 1 January 1991
  put_le(out, 0x6000, 2);  // 12:00:00
  put_le(out, crc16_arc(bytes), 2);
  put_le(out, bytes.size(), 4);
  put_le(out, bytes.size(), 4);
  out.insert(out.end(), {1, 0, 0, 0});  // version needed 1.0, not deleted, no structure
  put_le(out, 0, 4);  // no comment
  put_le(out, 0, 2);
  std::string field = name;
  field.resize(13, '\0');
  out.insert(out.end(), field.begin(), field.end());
}

}  // namespace

std::vector<uint8_t> zoo_archive_of(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
  std::string text = "ZOO 2.10 Archive.\x1A";
  text.resize(20, '\0');
  std::vector<uint8_t> out(text.begin(), text.end());
  put_le(out, ZOO_TAG, 4);
  put_le(out, ZOO_HEADER, 4);
  put_le(out, static_cast<uint32_t>(-static_cast<int32_t>(ZOO_HEADER)), 4);
  out.insert(out.end(), {2, 0});
  for (const auto& [name, bytes] : members) {
    const size_t data_at = out.size() + ZOO_ENTRY;
    zoo_entry(out, name, data_at + bytes.size(), data_at, bytes);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  zoo_entry(out, "", 0, 0, {});
  return out;
}

std::vector<uint8_t> lbr_archive_of(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
  const size_t directory_sectors = (members.size() + 1 + LBR_SECTOR / LBR_ENTRY - 1) / (LBR_SECTOR / LBR_ENTRY);
  std::vector<uint8_t> directory;
  std::vector<uint8_t> body;
  auto entry = [&](const std::string& name, size_t index, size_t sectors, uint16_t crc, uint8_t pad) {
    const size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    base.resize(8, ' ');
    extension.resize(3, ' ');
    directory.push_back(0);  // active
    directory.insert(directory.end(), base.begin(), base.end());
    directory.insert(directory.end(), extension.begin(), extension.end());
    put_le(directory, index, 2);
    put_le(directory, sectors, 2);
    put_le(directory, crc, 2);
    directory.insert(directory.end(), 8, 0);  // no dates
    directory.push_back(pad);
    directory.insert(directory.end(), 5, 0);
  };
  entry("", 0, directory_sectors, 0, 0);
  size_t index = directory_sectors;
  for (const auto& [name, bytes] : members) {
    std::vector<uint8_t> padded = bytes;
    const auto pad = static_cast<uint8_t>((LBR_SECTOR - bytes.size() % LBR_SECTOR) % LBR_SECTOR);
    padded.insert(padded.end(), pad, 0x1A);
    entry(name, index, padded.size() / LBR_SECTOR, crc16_ccitt(bytes), pad);
    index += padded.size() / LBR_SECTOR;
    body.insert(body.end(), padded.begin(), padded.end());
  }
  while (directory.size() < directory_sectors * LBR_SECTOR) {
    directory.push_back(0xFF);  // unused
    directory.insert(directory.end(), LBR_ENTRY - 1, 0);
  }
  directory.insert(directory.end(), body.begin(), body.end());
  return directory;
}

std::vector<uint8_t> squeezed_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::vector<int> coded;  // the run-length step leaves no runs: only the mark is escaped
  for (uint8_t b : bytes) {
    coded.push_back(b);
    if (b == RUN_MARK) coded.push_back(0);
  }
  coded.push_back(SQUEEZE_END);
  // A tree whose leaves are every byte and the end mark, built by pairing
  // neighbours level by level; nodes are numbered from the root down.
  struct Node {
    int child[2];
  };
  std::vector<Node> built;
  std::vector<int> level;  // references: a node's index, or -(value + 1) for a leaf
  for (int v = 0; v <= SQUEEZE_END; ++v) level.push_back(-(v + 1));
  while (level.size() > 1) {
    std::vector<int> next;
    for (size_t i = 0; i + 1 < level.size(); i += 2) {
      built.push_back({{level[i], level[i + 1]}});
      next.push_back(static_cast<int>(built.size() - 1));
    }
    if (level.size() % 2) next.push_back(level.back());
    level = next;
  }
  const int count = static_cast<int>(built.size());
  auto renumbered = [count](int ref) { return ref >= 0 ? count - 1 - ref : ref; };
  std::vector<Node> nodes(built.size());
  for (int i = 0; i < count; ++i) {
    nodes[static_cast<size_t>(count - 1 - i)] = {{renumbered(built[static_cast<size_t>(i)].child[0]),
                                                  renumbered(built[static_cast<size_t>(i)].child[1])}};
  }
  std::vector<std::vector<int>> codes(SQUEEZE_END + 1);
  std::vector<std::pair<int, std::vector<int>>> pending = {{0, {}}};
  while (!pending.empty()) {
    auto [node, path] = pending.back();
    pending.pop_back();
    for (int bit = 0; bit < 2; ++bit) {
      std::vector<int> longer = path;
      longer.push_back(bit);
      const int child = nodes[static_cast<size_t>(node)].child[bit];
      if (child < 0) {
        codes[static_cast<size_t>(-(child + 1))] = longer;
      } else {
        pending.emplace_back(child, longer);
      }
    }
  }
  std::vector<uint8_t> out = {0x76, 0xFF};
  put_le(out, std::accumulate(bytes.begin(), bytes.end(), 0u) & 0xFFFF, 2);
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  put_le(out, nodes.size(), 2);
  for (const Node& n : nodes) {
    put_le(out, static_cast<uint16_t>(n.child[0]), 2);
    put_le(out, static_cast<uint16_t>(n.child[1]), 2);
  }
  int used = 8;
  for (int value : coded) {
    for (int bit : codes[static_cast<size_t>(value)]) {
      if (used == 8) {
        out.push_back(0);
        used = 0;
      }
      out.back() = static_cast<uint8_t>(out.back() | (bit << used++));
    }
  }
  return out;
}

}  // namespace rs::test
