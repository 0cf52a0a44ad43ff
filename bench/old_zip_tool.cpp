// Makes what bench/old_archives_bench.sh needs: members that pack as text
// does, and ZIPs of them packed by PKZIP 1.x's methods (no program of the
// system writes those), with the tests' own encoders.
//
//   old_zip_tool members DIR COUNT
//   old_zip_tool pack METHOD OUT.ZIP DIR
//
// The members are COUNT files of 4 KB to 256 KB, sizes spread evenly over
// the logarithm, of words and line ends with a little noise; the same
// arguments make the same files. METHOD is 1 (Shrink), 2 to 5 (Reduce with
// factor 1 to 4) or 6 (Implode, 8 KiB window and a literal tree).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "noise.h"
#include "support/old_zip_methods.h"

namespace {

constexpr double SMALLEST = 4096;
constexpr double LARGEST = 262144;
constexpr const char* WORDS[] = {"the ", "program ", "disk ", "sector ", "file ", "virus ", "memory ", "DOS ",
                                 "copy ", "1991 ", "version ", "install ", "\r\n"};

int make_members(const std::string& folder, long count) {
  std::filesystem::create_directories(folder);
  Noise noise{424242};
  const double low = std::log(SMALLEST);
  const double high = std::log(LARGEST);
  for (long i = 0; i < count; ++i) {
    const double fraction = static_cast<double>(noise.next() % 1000000) / 1000000.0;
    const auto size = static_cast<size_t>(std::exp(low + fraction * (high - low)));
    std::string text;
    while (text.size() < size) {
      const uint64_t pick = noise.next();
      text += pick % 17 == 0 ? std::string(1, static_cast<char>(pick >> 8)) : WORDS[(pick >> 8) % std::size(WORDS)];
    }
    text.resize(size);
    std::ofstream(folder + "/M" + std::to_string(i) + ".TXT", std::ios::binary) << text;
  }
  return 0;
}

int pack(int method, const std::string& out, const std::string& folder) {
  std::vector<rs::test::PackedZipMember> members;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    members.push_back(rs::test::packed_member(entry.path().filename().string(), static_cast<uint16_t>(method), bytes,
                                              {true, true}));
  }
  const std::vector<uint8_t> zip = rs::test::packed_zip(members);
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()),
                                             static_cast<std::streamsize>(zip.size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "members") == 0) return make_members(argv[2], std::atol(argv[3]));
  if (argc == 5 && std::strcmp(argv[1], "pack") == 0) {
    const int method = std::atoi(argv[2]);
    if (method >= 1 && method <= 6) return pack(method, argv[3], argv[4]);
  }
  std::fprintf(stderr, "usage: old_zip_tool members DIR COUNT | pack METHOD OUT.ZIP DIR\n");
  return 2;
}
