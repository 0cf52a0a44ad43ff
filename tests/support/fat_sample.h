#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fat_builder.h"

namespace rs::test {

// The disk the listing tests look at, with what real disks hold: the label
// WORK_DISKS, hidden, system and read-only files, long names, an empty file,
// deleted entries, a file pieced together from the gaps they left, a long
// chain and nested directories.
FatBuilder sample_disk(const FatFormat& format);

struct SampleFile {
  std::string path;  // as FatBuilder names it: "SUB/DEEP/X.COM"
  std::vector<uint8_t> content;
};

// Every file on the sample disk, with its content.
std::vector<SampleFile> sample_files();

}  // namespace rs::test
