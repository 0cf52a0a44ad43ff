#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rs::test {

// LZH archives built here for the methods no Debian program writes (the
// tests check each with lhasa first): level 0 headers made on DOS, members
// packed by a method of "-lh0-" (stored), "-lz5-" or "-lzs-" (LArc's, packed
// as literals only, which both allow).
struct LzhSampleMember {
  std::string name;
  std::string method;
  std::vector<uint8_t> bytes;
  uint8_t attributes = 0x20;
  uint16_t date = 0x1621;  // DOS's date: 1 January 1991; made at noon
};
std::vector<uint8_t> lzh_archive_of(const std::vector<LzhSampleMember>& members);

// An archive made by Debian's jlha from the files of `folder` (names as
// given), packed with -lh5-, -lh6- or -lh7- (method 5, 6 or 7), into `out`.
void make_jlha_archive(const std::string& folder, const std::vector<std::string>& names, int method,
                       const std::string& out);

}  // namespace rs::test
