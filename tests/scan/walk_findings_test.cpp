// What the walk tells the findings' listener: each infected file with what
// became of its repair, and each thing it did not examine and why.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disk/critical_error.h"
#include "doubles/memory_drive.h"
#include "scan/file_image.h"
#include "support/read_log_drive.h"
#include "support/recorded_findings.h"
#include "support/repair_cases.h"
#include "support/scan_fixture.h"
#include "support/virus_fixture.h"

namespace rs::test {
namespace {

// A drive whose folder LOCKED cannot be listed, as a host folder without
// read permission.
class LockedFolderDrive : public MemoryDrive {
 public:
  DosError list(const DosPath& directory, std::vector<DirEntry>& entries) override {
    if (!directory.empty() && directory.back() == "LOCKED") return DosError::access_denied;
    return MemoryDrive::list(directory, entries);
  }
};

// A drive that lists sizes one byte off, as when a file changes between the
// listing and its load.
class ShiftingDrive : public MemoryDrive {
 public:
  DosError list(const DosPath& directory, std::vector<DirEntry>& entries) override {
    const DosError result = MemoryDrive::list(directory, entries);
    for (auto& entry : entries) entry.size += 1;
    return result;
  }
};

class WalkFindingsTest : public ScanTurnTest {
 protected:
  static std::vector<uint8_t> infected(int row = 24) { return infected_com(row); }

  // A fresh empty drive D:, and nothing heard yet.
  MemoryDrive& fresh_drive_d() {
    auto drive = std::make_unique<MemoryDrive>();
    MemoryDrive& kept = *drive;
    machine->dos.mount('D', std::move(drive));
    heard.lines.clear();
    return kept;
  }

  RecordedFindings heard;
};

TEST_F(WalkFindingsTest, AnInfectedFileIsToldOnceWithItsRowAndCleanFilesAreNot) {
  drive_c->add_file("A.COM", infected(24));
  drive_c->add_file("B.COM", {0xC3});
  drive_c->add_file("NOTES.TXT", {'x'});
  scan("-e");
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"infected \\A.COM row 24 " + std::string(msg(104 + 24))}));
}

TEST_F(WalkFindingsTest, WhatIsNotExaminedIsToldWithItsReason) {
  struct Case {
    const char* name;
    std::function<void(MemoryDrive&)> tree;
    std::string line;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"a file too big for the image",
       [](MemoryDrive& d) { d.add_file("BIG.COM", std::vector<uint8_t>(655360)); },
       "D:\\ -e",
       {"file D:\\BIG.COM not examined: too_large"}},
      {"a path word that names nothing", [](MemoryDrive&) {}, "D:\\NOWHERE -e",
       {"path_word D:\\NOWHERE not examined: not_found"}},
      {"the 301st subfolder waiting",
       [](MemoryDrive& d) {
         for (int i = 0; i < 301; ++i) d.add_directory("D" + std::to_string(1000 + i));
       },
       "D:\\ -e",
       {"folder D:\\D1300 not examined: pending_limit"}},
  };
  for (const auto& c : cases) {
    c.tree(fresh_drive_d());
    type(std::string(4, ' '));  // a key for each error window
    scan(c.line);
    EXPECT_EQ(heard.lines, c.heard) << c.name;
  }
}

TEST_F(WalkFindingsTest, AFolderThatCannotBeListedAndAFileThatChangedAreTold) {
  auto locked = std::make_unique<LockedFolderDrive>();
  locked->add_directory("LOCKED");
  locked->add_file("LOCKED\\X.COM", infected());
  machine->dos.mount('D', std::move(locked));
  auto shifting = std::make_unique<ShiftingDrive>();
  shifting->add_file("X.COM", infected());
  machine->dos.mount('E', std::move(shifting));
  scan("D:\\ E:\\ -e");
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"folder D:\\LOCKED\\ not examined: unreadable",
                                                     "file E:\\X.COM not examined: changed"}));
}

TEST_F(WalkFindingsTest, AFileWhosePartCannotBeReadIsToldAsUnreadable) {
  const auto planted = plant_row(24, KIND_COM, {.min_base = 20000});
  ASSERT_TRUE(planted);
  auto failing = std::make_unique<ReadLogDrive>();
  failing->add_file("X.COM", planted->bytes);
  failing->fail_from = IMAGE_CHUNK_SIZE;
  machine->dos.mount('D', std::move(failing));
  scan("D:\\ -e");
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"file D:\\X.COM not examined: unreadable"}));
}

TEST_F(WalkFindingsTest, RepairsTellWhatBecameOfTheFile) {
  const Infection fixed = infect(repair_case("R55_row64"));
  MemoryDrive& drive = fresh_drive_d();
  drive.add_file("FIXED.COM", fixed.file);
  drive.add_file("HOPELESS.COM", infected(14));
  scan("D:\\ -r -e");
  const std::vector<std::string> finds = heard.lines;
  ASSERT_EQ(finds.size(), 4u);
  EXPECT_EQ(finds[1], "repair repaired 1 ");
  EXPECT_EQ(finds[3], "repair cannot_repair 0 no repair leaves a clean program");

  MemoryDrive& protected_drive = fresh_drive_d();
  protected_drive.add_file("FIXED.COM", fixed.file);
  protected_drive.set_write_protected(true);
  install_critical_error_handler();
  type("{ESC}");  // the file-write error prompt: give up
  scan("D:\\ -r -e");
  ASSERT_EQ(heard.lines.size(), 2u);
  EXPECT_EQ(heard.lines[1], "repair not_written 1 the drive is write-protected");
}

}  // namespace
}  // namespace rs::test
