#include "app/drive_map.h"

namespace rs {

namespace {

std::string place_of(const MountedDrive& drive) {
  if (drive.partition != 0) return "partition " + std::to_string(drive.partition);
  if (drive.offset != 0) return "the file system at byte " + std::to_string(drive.offset);
  return "the whole image";
}

}  // namespace

void add_folder_row(DriveMap& map, char letter, const std::string& folder) {
  DriveMapRow row;
  row.letter = letter;
  row.host_path = folder;
  map.push_back(row);
}

void add_image_rows(DriveMap& map, const std::string& image, const std::vector<MountedDrive>& drives) {
  for (const MountedDrive& drive : drives) {
    map.push_back({drive.letter, image, true, drive.partition, drive.offset, drive.file_system});
  }
}

std::string drive_map_line(const std::string& image, const std::vector<MountedDrive>& drives) {
  std::string line = image + ":";
  for (size_t i = 0; i < drives.size(); ++i) {
    const MountedDrive& drive = drives[i];
    const std::string holds = drive.file_system.empty() ? "no file system that can be read" : drive.file_system;
    line += std::string(i == 0 ? " " : ", ") + drive.letter + ": " + place_of(drive) + " (" + holds + ")";
  }
  return line;
}

}  // namespace rs
