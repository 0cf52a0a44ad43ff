#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rs {

// A file's SHA-256 and CRC-32 (the one of zip and gzip), each as lower-case
// hexadecimal, as preservation lists and sha256sum write them.
struct FileDigest {
  std::string sha256;
  std::string crc32;
};

FileDigest digest_of(const std::vector<std::span<const uint8_t>>& pieces);

}  // namespace rs
