// A disk image cut short: what it still holds is walked, and folders whose
// clusters lie past its end are told as not examined, never walked as empty.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace rs::test {
namespace {

// A 1.44 MB floppy of mkfs.fat: the boot sector, two FATs of 9 sectors and
// 14 sectors of root directory come before cluster 2; a cluster is a sector.
constexpr uint64_t FIRST_DATA_SECTOR = 33;
// A directory cluster holds 16 entries.
constexpr int ENTRIES_PER_CLUSTER = 16;

class CutImageTest : public EndToEndTest {
 protected:
  // The last cluster of a file's chain, as mshowfat shows it ("<3-588>").
  static uint64_t last_cluster(const ToolImage& image, const std::string& path) {
    const std::string shown = run_tool("mshowfat " + image.option() + " ::" + path);
    const size_t close = shown.rfind('>');
    size_t from = close;
    while (from > 0 && std::isdigit(static_cast<unsigned char>(shown[from - 1]))) --from;
    return std::stoull(shown.substr(from, close - from));
  }

  // A floppy whose folders EARLY and WIDE have their first cluster before a
  // large file, and whose folder LATE and the second cluster of WIDE lie
  // after it; cut where that file ends. Each folder holds an infected
  // program.
  std::string cut_floppy() const {
    const ToolImage floppy = make_fat_image(work, "whole.img", 1440);
    for (const char* folder : {"EARLY", "WIDE"}) run_tool("mmd " + floppy.option() + " ::/" + folder);
    tool_put(work, floppy, "EARLY/A.COM", infected_com(40));
    tool_put(work, floppy, "WIDE/W00.COM", infected_com(5));
    for (int i = 1; i < ENTRIES_PER_CLUSTER - 2; ++i) tool_put(work, floppy, "WIDE/F" + std::to_string(i) + ".TXT", {'f'});
    tool_put(work, floppy, "FILL.BIN", std::vector<uint8_t>(300'000, 0xF6));
    const uint64_t cut = (FIRST_DATA_SECTOR + last_cluster(floppy, "/FILL.BIN") - 1) * 512;
    tool_put(work, floppy, "WIDE/W99.COM", infected_com(24));
    run_tool("mmd " + floppy.option() + " ::/LATE");
    tool_put(work, floppy, "LATE/B.COM", infected_com(40));
    auto bytes = read_file(floppy.path);
    bytes.resize(cut);
    const std::string path = work.file("cut.img");
    write_file(path, bytes);
    return path;
  }
};

// Through --drive and as an image met in the walk: the files the image
// holds are found; LATE and WIDE get a line each and a not_examined record.
TEST_F(CutImageTest, FoldersWhoseClustersLiePastTheEndAreToldAsNotExamined) {
  const std::string image = cut_floppy();
  std::filesystem::copy_file(image, c_drive.path("cut.img"));
  struct Case {
    std::vector<std::string> drives;
    std::string word;
    std::string prefix;  // the DOS path of the image's root
  };
  const Case cases[] = {{{"--drive", "A:=" + image}, "A:\\", "A:\\"}, {{}, "C:\\", "C:\\CUT.IMG\\"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    std::filesystem::remove(printer_path());
    std::vector<std::string> arguments = {"--printer", printer_path(), "--json", "-"};
    arguments.insert(arguments.end(), c.drives.begin(), c.drives.end());
    arguments.insert(arguments.end(), {c.word, "-a", "-p"});
    const BatchRun run = batch(arguments);
    ASSERT_EQ(run.status(), 3) << run.err();
    const std::string printed = printer_output();
    EXPECT_TRUE(contains(printed, "Infected: " + c.prefix + "EARLY\\A.COM\n")) << printed;
    EXPECT_TRUE(contains(printed, "Infected: " + c.prefix + "WIDE\\W00.COM\n")) << "what the folder still holds: "
                                                                                 << printed;
    for (const char* folder : {"WIDE", "LATE"}) {
      EXPECT_TRUE(contains(printed, "Clusters missing, the rest of it left out: " + c.prefix + folder + "\\\n"))
          << printed;
    }
    EXPECT_FALSE(contains(printed, "B.COM")) << printed;
    std::vector<std::string> missing;
    std::istringstream lines(run.process.out);
    for (std::string line; std::getline(lines, line);) {
      const auto record = nlohmann::json::parse(line);
      if (record["record"] == "not_examined" && record["reason"] == "missing_clusters") {
        EXPECT_EQ(record["what"], "folder");
        missing.push_back(record["dos_path"].get<std::string>());
      }
    }
    EXPECT_EQ(missing, (std::vector<std::string>{c.prefix + "WIDE", c.prefix + "LATE"})) << run.process.out;
  }
}

}  // namespace
}  // namespace rs::test
