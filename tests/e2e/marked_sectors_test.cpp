// An ImageDisk floppy (made by dsktrans from a floppy mkfs.fat made) with one
// sector marked as unavailable, as ImageDisk keeps a sector it could not
// read: only what lies on that sector is lost, the run says so, and never
// reads it as zeros.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/json_records.h"
#include "support/case_name.h"
#include "support/container_samples.h"
#include "support/image_forms.h"
#include "support/repair_cases.h"

namespace rs::test {
namespace {

using nlohmann::json;

constexpr int FILLERS = 16;  // files after the two programs: the root's second sector holds two

struct MarkCase {
  std::string name;
  int head;
  int sector;  // of cylinder 0, from 1
  // What is lost: DOS paths below the floppy's root ("" the boot sector).
  std::vector<std::string> lost;
  std::string what;  // the not_examined record's `what`
};

// mkfs.fat's 1.44M layout: the boot sector, two FATs of 9 sectors, the root
// from sector 19 (head 1, sector 2), the data from sector 33 (head 1, sector
// 16), where GAME.COM lies.
const std::vector<MarkCase>& mark_cases() {
  static const std::vector<MarkCase> cases = {
      {"BootSector", 0, 1, {""}, "boot_sector"},
      {"FirstFatSector", 0, 2, {}, ""},
      {"SecondRootSector", 1, 3, {"\\"}, "folder"},
      {"SectorOfAProgram", 1, 16, {"\\GAME.COM"}, "file"},
  };
  return cases;
}

class MarkedSectorTest : public EndToEndTest, public ::testing::WithParamInterface<MarkCase> {
 protected:
  std::string marked_imd() {
    const ToolImage image = make_fat_image(work, "floppy.img", 1440);
    tool_put(work, image, "GAME.COM", infect(repair_case("R55_row64")).file);
    tool_put(work, image, "INFECTED.EXE", infected_exe());
    for (int i = 0; i < FILLERS; ++i) {
      tool_put(work, image, "F" + std::to_string(100 + i) + ".TXT", pattern_bytes(100, i));
    }
    const std::vector<uint8_t> imd = read_file(dsktrans_copy(work, image.path, "imd", "plain.imd"));
    const std::string path = work.file("DISK.IMD");
    write_file(path, imagedisk_marked(imd, 0, GetParam().head, GetParam().sector, SectorMark::unavailable));
    return path;
  }

  std::vector<json> records(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--json", "-"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    run = batch(all);
    return json_records(run.process.out);
  }

  // The DOS paths of the records of one kind, those of `what` for not_examined.
  static std::vector<std::string> paths_of(const std::vector<json>& lines, const std::string& kind,
                                           const std::string& what = {}) {
    std::vector<std::string> paths;
    for (const json& line : lines) {
      if (line["record"] != kind || (!what.empty() && line.value("what", "") != what)) continue;
      paths.push_back(line.contains("dos_path") ? line["dos_path"].get<std::string>() : line.value("drive", ""));
    }
    return paths;
  }

  BatchRun run;
};

TEST_P(MarkedSectorTest, NamedWithDriveOnlyWhatLiesOnTheSectorIsLost) {
  const MarkCase& c = GetParam();
  const auto lines = records({"--printer", printer_path(), "--drive", "A:=" + marked_imd(), "A:", "-p"});
  std::vector<std::string> lost;
  for (const std::string& path : c.lost) lost.push_back(path.empty() ? "A" : "A:" + path);
  if (!c.what.empty()) {
    EXPECT_EQ(paths_of(lines, "not_examined", c.what), lost) << run.process.out;
  }
  const bool files_read = c.name != "BootSector";
  std::vector<std::string> infected = {"A:\\INFECTED.EXE"};
  if (c.name != "SectorOfAProgram") infected.insert(infected.begin(), "A:\\GAME.COM");
  EXPECT_EQ(paths_of(lines, "infected_file"), files_read ? infected : std::vector<std::string>{}) << run.process.out;
  if (!files_read) {
    EXPECT_NE(run.first_with(message(40).substr(0, 20)), run.screens.size())
        << "the disk-error prompt told of the boot sector's read";
  }
}

TEST_P(MarkedSectorTest, MetInTheWalkOnlyWhatLiesOnTheSectorIsLost) {
  const MarkCase& c = GetParam();
  c_drive.write("DISK.IMD", read_file(marked_imd()));
  const auto lines = records({"--printer", printer_path(), "C:\\", "-p"});
  std::vector<std::string> lost;
  for (const std::string& path : c.lost) lost.push_back("C:\\DISK.IMD" + (path == "\\" ? "" : path));
  if (!c.what.empty()) {
    EXPECT_EQ(paths_of(lines, "not_examined", c.what), lost) << run.process.out;
  }
  if (c.name == "BootSector") {
    EXPECT_TRUE(contains(printer_output(), "The boot sector of C:\\DISK.IMD cannot be read\n")) << printer_output();
    return;
  }
  std::vector<std::string> infected = {"C:\\DISK.IMD\\INFECTED.EXE"};
  if (c.name != "SectorOfAProgram") infected.insert(infected.begin(), "C:\\DISK.IMD\\GAME.COM");
  EXPECT_EQ(paths_of(lines, "infected_file"), infected) << run.process.out;
}

INSTANTIATE_TEST_SUITE_P(Marks, MarkedSectorTest, ::testing::ValuesIn(mark_cases()), CaseName());

}  // namespace
}  // namespace rs::test
