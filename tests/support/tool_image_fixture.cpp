#include "support/tool_image_fixture.h"

#include "host/images/image_drive.h"

namespace rs::test {

void ToolImageTest::mount_image(char letter, const ToolImage& image, bool read_only) {
  std::string error;
  ASSERT_TRUE(mount_disk_image(*machine, letter, image.path, read_only, error)) << error;
  EXPECT_EQ(error, "");
}

}  // namespace rs::test
