#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rs::test {

// Bytes that differ from file to file and from place to place, the same for
// the same seed on every run.
std::vector<uint8_t> pattern_bytes(size_t count, uint32_t seed = 0);

// An access ACL as the kernel keeps it in its extended attribute
// system.posix_acl_access: the owner may read and write, one more user
// (`reader`), the owning group and the mask may read, the others nothing.
std::vector<uint8_t> access_acl(uint32_t reader);

}  // namespace rs::test
