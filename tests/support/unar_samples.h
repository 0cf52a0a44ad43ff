#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rs::test {

// Archives of the formats no Debian program writes and unar reads, built
// here from (name, content) pairs of 8.3 names: the tests check each with
// unar before the walk reads it.

// A ZOO archive of stored members (method 0), with the directory entries of
// ZOO 2.x laid out as zoo writes them and the last entry's mark of the end.
std::vector<uint8_t> zoo_archive_of(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members);

// A CP/M library: a directory sector of its own entry and the members', the
// members padded with ^Z to 128-byte sectors, each with the CRC of its bytes.
std::vector<uint8_t> lbr_archive_of(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members);

// A file squeezed as SQ squeezed it: the name it had, a Huffman tree of all
// 256 bytes and the end mark, and the bytes run-length coded first.
std::vector<uint8_t> squeezed_file(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace rs::test
