#pragma once

#include "support/disk_images.h"
#include "support/image_fixture.h"

namespace rs::test {

// The drive tests over image files that mkfs.fat and the mtools make and
// look at, in a temporary folder.
class ToolImageTest : public ImageTest {
 protected:
  // Mounts an image file that must mount without a remark.
  void mount_image(char letter, const ToolImage& image, bool read_only = false);

  TempDir temp;
};

}  // namespace rs::test
