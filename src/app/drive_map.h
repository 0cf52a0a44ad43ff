#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fat/disk_mount.h"

namespace rs {

// What stands behind one drive letter of the run, for the user and for the
// records a script reads.
struct DriveMapRow {
  char letter = 0;
  std::string host_path;  // the host folder, or the image file
  bool image = false;
  int partition = 0;        // of an image: fdisk's number of the partition; 0 for none
  uint64_t offset = 0;      // of an image: where its file system starts, in bytes
  std::string file_system;  // of an image: "FAT12", "FAT16" or "FAT32"; empty when it cannot be read
};

using DriveMap = std::vector<DriveMapRow>;

void add_folder_row(DriveMap& map, char letter, const std::string& folder);
void add_image_rows(DriveMap& map, const std::string& image, const std::vector<MountedDrive>& drives);

// The line that says which letter is which part of an image: "hd.img: C:
// partition 1 (FAT16), D: partition 5 (FAT32), E: partition 2 (no file
// system that can be read)".
std::string drive_map_line(const std::string& image, const std::vector<MountedDrive>& drives);

}  // namespace rs
