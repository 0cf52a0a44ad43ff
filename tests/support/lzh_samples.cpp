#include "support/lzh_samples.h"

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/test_bytes.h"

namespace rs::test {

namespace {

// -lz5-: a flag byte for every eight items, a set bit for a literal.
std::vector<uint8_t> lz5_literals(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> packed;
  for (size_t at = 0; at < bytes.size(); at += 8) {
    const size_t n = std::min<size_t>(8, bytes.size() - at);
    packed.push_back(static_cast<uint8_t>((1u << n) - 1));
    packed.insert(packed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  return packed;
}

// -lzs-: bits from the highest on, a 1 then eight bits for a literal.
std::vector<uint8_t> lzs_literals(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> packed;
  int used = 0;
  auto bit = [&](uint32_t b) {
    if (used == 0) packed.push_back(0);
    packed.back() = static_cast<uint8_t>(packed.back() | (b << (7 - used)));
    used = (used + 1) % 8;
  };
  for (uint8_t c : bytes) {
    bit(1);
    for (int i = 7; i >= 0; --i) bit((c >> i) & 1);
  }
  return packed;
}

}  // namespace

std::vector<uint8_t> lzh_archive_of(const std::vector<LzhSampleMember>& members) {
  std::vector<uint8_t> archive;
  for (const LzhSampleMember& m : members) {
    const std::vector<uint8_t> packed = m.method == "-lz5-"   ? lz5_literals(m.bytes)
                                        : m.method == "-lzs-" ? lzs_literals(m.bytes)
                                                              : m.bytes;
    std::vector<uint8_t> header(m.method.begin(), m.method.end());
    put_le(header, packed.size(), 4);
    put_le(header, m.bytes.size(), 4);
    put_le(header, 0x6000, 2);  // 12:00:00
    put_le(header, m.date, 2);
    header.push_back(m.attributes);
    header.push_back(0);  // level 0
    header.push_back(static_cast<uint8_t>(m.name.size()));
    header.insert(header.end(), m.name.begin(), m.name.end());
    put_le(header, crc16_arc(m.bytes), 2);
    uint8_t sum = 0;
    for (uint8_t b : header) sum = static_cast<uint8_t>(sum + b);
    archive.push_back(static_cast<uint8_t>(header.size()));
    archive.push_back(sum);
    archive.insert(archive.end(), header.begin(), header.end());
    archive.insert(archive.end(), packed.begin(), packed.end());
  }
  archive.push_back(0);
  return archive;
}

void make_jlha_archive(const std::string& folder, const std::vector<std::string>& names, int method,
                       const std::string& out) {
  std::vector<std::string> command = {"jlha", "aqo" + std::to_string(method), out};
  command.insert(command.end(), names.begin(), names.end());
  const ProcessResult made = run_process(command, {folder, {}});
  ASSERT_EQ(made.status, 0) << made.err;
}

}  // namespace rs::test
