#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "doubles/memory_store.h"
#include "platform/dos_types.h"
#include "support/pc_fixture.h"
#include "support/test_bytes.h"

namespace rs::test {

// DOS's clock in the image tests: what a file written on a FAT drive is
// stamped with.
inline constexpr DosDate IMAGE_TEST_DATE{1994, 5, 17, 2};
inline constexpr DosTime IMAGE_TEST_TIME{13, 45, 30};

// A fresh PC with the DOS calls a test of a drive over a disk needs. The
// disks are held in memory.
class ImageTest : public PcTest {
 protected:
  ImageTest();

  // Mounts a disk that must mount without a remark; its store, to see what
  // was written to it.
  std::shared_ptr<MemoryStore> mount(char letter, std::vector<uint8_t> disk, bool writable = true);

  // Every entry find first/next gives for "X:\DIR\*.*" with all attributes.
  std::vector<DirEntry> dos_listing(const std::string& directory_pattern);
  std::vector<uint8_t> dos_content(const std::string& path, DosError& error);
  std::vector<uint8_t> dos_content(const std::string& path);

  // Opens, writes the bytes in pieces of `piece` bytes, then closes (or
  // abandons). The bytes the drive took are counted in `written`.
  DosError dos_write(const std::string& path, OpenMode mode, const std::vector<uint8_t>& bytes,
                     size_t& written, bool abandon = false, size_t piece = 16384);
  DosError dos_write(const std::string& path, OpenMode mode, const std::vector<uint8_t>& bytes);

  // The critical-error codes the handler saw, in order.
  std::vector<uint8_t> critical_errors;
};

// A DOS packed date and time as mdir shows them: "YYYY-MM-DD HH:MM".
std::string dos_stamp(uint16_t date, uint16_t time);

}  // namespace rs::test
