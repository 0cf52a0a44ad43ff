// Floppies of the sizes no table lists, DMF's 1.68M and 1.72M among them:
// raw images made by mkfs.fat with 21 sectors a track, mounted as any
// floppy is, their geometry from the boot sector's parameters.
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/tool_image_fixture.h"

namespace rs::test {
namespace {

struct OddFloppy {
  std::string name;
  int kilobytes;
  std::string options;
  uint16_t cylinders;
  uint8_t sectors_per_track;
};

class OddFloppyTest : public ToolImageTest, public testing::WithParamInterface<OddFloppy> {};

TEST_P(OddFloppyTest, MountsWithTheGeometryOfItsBootSector) {
  const OddFloppy& floppy = GetParam();
  const ToolImage image = make_fat_image(temp, "odd.img", floppy.kilobytes, floppy.options);
  tool_put(temp, image, "HELLO.TXT", {'h', 'i'});
  mount_image('A', image);
  const SectorDisk* disk = machine->disk.disk(0);
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->geometry().cylinders, floppy.cylinders);
  EXPECT_EQ(disk->geometry().heads, 2);
  EXPECT_EQ(disk->geometry().sectors_per_track, floppy.sectors_per_track);
  EXPECT_EQ(dos_content("A:\\HELLO.TXT"), (std::vector<uint8_t>{'h', 'i'}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, OddFloppyTest,
                         testing::Values(OddFloppy{"Dmf1680", 1680, "-g 2/21 -f 2 -r 16 -s 4", 80, 21},
                                         OddFloppy{"Dmf1720", 1722, "-g 2/21", 82, 21},
                                         OddFloppy{"Floppy820", 820, "-g 2/10", 82, 10}),
                         CaseName());

}  // namespace
}  // namespace rs::test
