#include "host/images/image_drive.h"

#include <filesystem>

#include "host/images/image_file.h"
#include "host/images/sector_backup.h"

namespace rs {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string line_about(char letter, const std::string& path, const std::string& text) {
  return (letter ? std::string(1, letter) + ": " : std::string()) + path + ": " + text;
}

std::string drive_place(const MountedDrive& drive) {
  if (drive.partition != 0) return "partition " + std::to_string(drive.partition);
  if (drive.offset != 0) return "the file system at byte " + std::to_string(drive.offset);
  return "the whole image";
}

std::string map_line_of(const std::string& path, const std::vector<MountedDrive>& drives) {
  std::string line = path + ":";
  for (size_t i = 0; i < drives.size(); ++i) {
    const MountedDrive& drive = drives[i];
    const std::string holds = drive.file_system.empty() ? "no file system that can be read" : drive.file_system;
    line += std::string(i == 0 ? " " : ", ") + drive.letter + ": " + drive_place(drive) + " (" + holds + ")";
  }
  return line;
}

}  // namespace

// An image is opened for writing, and locked, only when its disk can be
// written: in raw sectors.
ImageMount mount_image_file(Pc& machine, char letter, const std::string& path, bool read_only,
                            const DiskChoice& choice, const LetterFree& free, DiskImageDecoders decoders) {
  ImageMount result;
  std::string reason;
  auto image = ImageFile::open(path, false, reason);
  DecodedImage decoded = image ? decode_disk_image(DiskImageFile::of(image), decoders) : DecodedImage{nullptr, nullptr, reason};
  if (decoded.disk && decoded.decoder->sectors_as_stored && !read_only) {
    image = ImageFile::open(path, true, reason);
    decoded = image ? decode_disk_image(DiskImageFile::of(image), *decoded.decoder) : DecodedImage{nullptr, nullptr, reason};
  }
  if (!decoded.disk) {
    result.lines.push_back(line_about(upper(letter), path, decoded.error));
    return result;
  }
  std::error_code ignored;
  const DiskOrigin origin{SectorBackupFiles::beside(path),
                          std::filesystem::absolute(path, ignored).lexically_normal().string()};
  const DiskMount mount = mount_disk(machine, letter, decoded.disk, choice, free, origin);
  if (!mount.mounted) {
    result.lines.push_back(line_about(upper(letter), path, mount.error));
    return result;
  }
  result.mounted = true;
  result.drives = mount.drives;
  if (choice.kind == DiskChoice::Kind::every_partition && mount.partitions > 1) {
    result.map_line = map_line_of(path, mount.drives);
  }
  for (const MountNote& note : mount.notes) result.lines.push_back(line_about(note.letter, path, note.text));
  if (result.lines.empty() && image->held_elsewhere()) {
    const char* drives = mount.drives.size() > 1 ? "its drives are" : "the drive is";
    result.lines.push_back(line_about(mount.drives.front().letter, path,
                                      std::string("another run is writing to the image; ") + drives +
                                          " write-protected"));
  }
  return result;
}

bool mount_disk_image(Pc& machine, char letter, const std::string& path, bool read_only, std::string& error) {
  const ImageMount mount = mount_image_file(machine, letter, path, read_only);
  error.clear();
  for (const std::string& line : mount.lines) error += (error.empty() ? "" : "; ") + line;
  return mount.mounted;
}

}  // namespace rs
