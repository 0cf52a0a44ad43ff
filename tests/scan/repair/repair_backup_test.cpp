// The copy of the original that the PC keeps before a repair rewrites a file:
// made for each file rewritten and for no other, and without it nothing is
// rewritten.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/memory_original_keeper.h"
#include "support/recorded_findings.h"
#include "support/repair_cases.h"
#include "support/scan_fixture.h"

namespace rs::test {
namespace {

class RepairBackupTest : public ScanTurnTest {
 protected:
  void SetUp() override {
    ScanTurnTest::SetUp();
    pc().host.set_original_keeper(&keeper);
  }

  std::string repair_line() const {
    const std::string& text = printer.text();
    const size_t start = text.rfind('\n', text.size() - 2);
    return text.substr(start + 1);
  }

  MemoryOriginalKeeper keeper;
  RecordedFindings heard;
};

TEST_F(RepairBackupTest, TheOriginalIsKeptBeforeTheFileIsRewritten) {
  const Infection infection = infect(repair_case("R55_row64"));
  drive_c->add_directory("SUB");
  drive_c->add_file("SUB\\HOST.COM", infection.file);
  scan("-r -e -p");
  EXPECT_EQ(drive_c->content("SUB\\HOST.COM"), infection.expected);
  EXPECT_EQ(repair_line(), "  repaired, infections removed: 1\n");
  ASSERT_EQ(keeper.files().size(), 1u);
  EXPECT_EQ(keeper.files()[0].names, (DosPath{"SUB", "HOST.COM"}));
  EXPECT_EQ(keeper.files()[0].original.bytes, infection.file);
  EXPECT_EQ(keeper.files()[0].place, std::nullopt) << "a drive in memory has no host place";
}

TEST_F(RepairBackupTest, AFileWhoseOriginalCannotBeKeptIsLeftAsItWas) {
  const Infection infection = infect(repair_case("R55_row64"));
  drive_c->add_file("HOST.COM", infection.file, ATTR_READ_ONLY | ATTR_ARCHIVE);
  keeper.set_refused(true);
  scan("-r -e -p");
  EXPECT_EQ(drive_c->content("HOST.COM"), infection.file);
  EXPECT_EQ(drive_c->attributes_of("HOST.COM"), ATTR_READ_ONLY | ATTR_ARCHIVE);
  EXPECT_EQ(repair_line(), "  not written: the original could not be copied to the backup folder\n");
  EXPECT_EQ(heard.lines.back(),
            "repair not_written 1 the original could not be copied to the backup folder: the keeper refuses copies");
}

// Nothing is rewritten, so nothing is copied.
TEST_F(RepairBackupTest, FilesThatAreNotRewrittenHaveNoCopy) {
  Infection only_virus{{}, {}, 0};
  for (int i = 0; i < 2; ++i) only_virus = infect(repair_case("R3_row2"), only_virus.file);
  drive_c->add_file("ONLY.COM", only_virus.file);
  drive_c->add_file("ROW14.COM", infect(14, make_host(HostShape::com, 1200), [](Infector&) { return 0; }).file);
  scan("-r -e");
  EXPECT_TRUE(keeper.files().empty());
}

}  // namespace
}  // namespace rs::test
