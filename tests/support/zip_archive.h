#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rs::test {

// A member of a ZIP the tests build by hand, made on DOS at noon: its bytes
// as they are stored, packed by `method`, under exactly this name (which the
// zip tool might not write: "../x.com").
struct ZipEntry {
  std::string name;
  uint16_t method = 0;     // 0 stored, 1 to 6 PKZIP 1.x's methods, 8 deflated
  uint16_t flags = 0;      // the general purpose bits
  uint16_t version = 20;   // of the program that made it, and needed to expand it: 20 for 2.0
  uint16_t date = 0x2A21;  // DOS's date: 1 January 2001
  uint32_t crc = 0;        // of the bytes expanded
  uint32_t size = 0;       // expanded
  std::vector<uint8_t> data;
  uint32_t attributes = 0;  // the DOS attribute bits
};

// The members, each with its local header, then the central directory and
// its end record.
std::vector<uint8_t> zip_archive(const std::vector<ZipEntry>& entries);

}  // namespace rs::test
