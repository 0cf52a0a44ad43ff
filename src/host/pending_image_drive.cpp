#include "host/image_drive.h"

namespace rs {

// Stands in for the disk-image drives until they are built.
bool mount_disk_image(Pc&, char, const std::string&, bool, std::string& error) {
  error = "disk images are not supported yet";
  return false;
}

}  // namespace rs
