#include "host/images/image_drive.h"

#include "host/images/image_file.h"

namespace rs {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string line_about(char letter, const std::string& path, const std::string& text) {
  return (letter ? std::string(1, letter) + ": " : std::string()) + path + ": " + text;
}

}  // namespace

ImageMount mount_image_file(Pc& machine, char letter, const std::string& path, bool read_only,
                            const DiskChoice& choice, const LetterFree& free) {
  ImageMount result;
  std::string reason;
  const auto image = ImageFile::open(path, !read_only, reason);
  if (!image) {
    result.lines.push_back(line_about(upper(letter), path, reason));
    return result;
  }
  const DiskMount mount = mount_disk(machine, letter, image, choice, free);
  if (!mount.mounted) {
    result.lines.push_back(line_about(upper(letter), path, mount.error));
    return result;
  }
  result.mounted = true;
  result.drives = mount.drives;
  result.partitions = mount.partitions;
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
