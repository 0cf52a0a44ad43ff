// The program's own texts do not depend on the free slots of vmsgs.txt: a
// message file of exactly the 184 messages the program needs, and one with
// other text in every slot the program does not use, give the screens,
// printer and report file of the build's own data folder, over a run that
// repairs files, meets containers and puts a boot sector back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/boot_infection.h"
#include "support/container_samples.h"
#include "support/repair_cases.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;

constexpr int FLOPPY_KILOBYTES = 1440;
const DiskGeometry FLOPPY_GEOMETRY{80, 2, 18};
constexpr int BOOT_ROW = 0;

// The slots no text of the program is in: 0 to 13, the interface slots the
// program leaves unused, 98 to 103 and the spare ones from 184 on.
bool free_slot(int slot) {
  static const std::set<int> unused_interface = {20, 28, 30, 31, 32, 33, 34, 36, 37, 41, 44, 46, 56, 57, 60, 62,
                                                 63, 64, 65, 66, 67, 74, 75, 76, 77, 79, 80, 91, 92, 93, 94, 95};
  return slot <= 13 || unused_interface.count(slot) != 0 || (slot >= 98 && slot <= 103) || slot >= 184;
}

struct Outputs {
  std::vector<std::string> screens;
  std::string printer;
  std::string report;
};

class MessageFilesTest : public EndToEndTest {
 protected:
  // A floppy whose boot sector holds row BOOT_ROW's signature with the clean
  // sector where that virus keeps it, and files that give every kind of
  // result line a repair run writes.
  void make_floppy() {
    floppy = make_fat_image(work, "FLOPPY.IMG", FLOPPY_KILOBYTES);
    tool_put(work, floppy, "FIXED.COM", infect(repair_case("R55_row64")).file);
    tool_put(work, floppy, "HOPELESS.COM", infected_com(14));
    Infection only_virus{{}, {}, 0};
    for (int i = 0; i < 2; ++i) only_virus = infect(repair_case("R3_row2"), only_virus.file);
    tool_put(work, floppy, "ONLY.COM", only_virus.file);
    tool_put(work, floppy, "GAMES.ZIP", stored_zip({{"GAME.COM", infect(repair_case("R55_row64")).file}}));
    auto damaged = stored_zip({{"X.COM", infected_com(24)}, {"Y.COM", infected_com(5)}});
    damaged.resize(damaged.size() / 2);
    tool_put(work, floppy, "CUT.ZIP", damaged);

    const std::vector<uint8_t> bytes = read_file(floppy.path);
    Sector clean{};
    std::copy_n(bytes.begin(), SECTOR_BYTES, clean.begin());
    const uint32_t chosen = FLOPPY_GEOMETRY.total_sectors() - 1;
    const uint32_t copy_at = clean_copy_lba(BOOT_ROW, FLOPPY_GEOMETRY, false, chosen);
    write_bytes_at(floppy.path, uint64_t{copy_at} * SECTOR_BYTES, {clean.begin(), clean.end()});
    const Sector infected = infected_sector(clean, BOOT_ROW, FLOPPY_GEOMETRY, chosen, clean);
    write_bytes_at(floppy.path, 0, {infected.begin(), infected.end()});
  }

  // A home folder of this name with the build's title file, a message file
  // of these messages and, when asked for, the build's vmsgsx.txt.
  std::string home(const std::string& name, const std::vector<std::string>& messages, bool named_file) const {
    const std::string folder = work.file(name);
    fs::create_directories(folder);
    fs::copy_file(built_data("TARNOLD.ILG"), folder + "/TARNOLD.ILG");
    if (named_file) fs::copy_file(built_data("vmsgsx.txt"), folder + "/vmsgsx.txt");
    std::ofstream file(folder + "/vmsgs.txt");
    file << "* messages for a test\n";
    for (const auto& text : messages) file << text << "\n";
    return folder;
  }

  // One repair run over a fresh copy of the floppy, everything copied to the
  // printer and the report file.
  Outputs run(const std::string& home_folder, const std::string& name) {
    const std::string image = work.file(name + ".img");
    fs::copy_file(floppy.path, image);
    const std::string printer = work.file(name + ".prn");
    const std::string report = work.file(name + ".dat");
    const BatchRun result = batch({"--home", home_folder, "--printer", printer, "--report", report, "--drive",
                                   "A:=" + image, "A:", "-r", "-a", "-p", "-w", "-s"});
    EXPECT_EQ(result.status(), 3) << name << ": " << result.err();
    EXPECT_EQ(result.err(), "") << name;
    return {result.screens, text_file(printer), without_carriage_returns(text_file(report))};
  }

  ToolImage floppy;
};

TEST_F(MessageFilesTest, ShortAndFilledMessageFilesGiveTheOutputOfTheBuildsOwn) {
  make_floppy();
  std::vector<std::string> messages;
  for (int slot = 0; slot < MESSAGE_SLOTS; ++slot) messages.push_back(message(slot));
  const std::vector<std::string> shortest(messages.begin(), messages.begin() + MESSAGES_NEEDED);
  std::vector<std::string> filled = messages;
  for (int slot = 0; slot < MESSAGE_SLOTS; ++slot) {
    if (free_slot(slot)) filled[static_cast<size_t>(slot)] = "other text " + std::to_string(slot) + " %s%u%s";
  }

  const Outputs own = run(built_data(""), "own");
  for (const char* line : {"  repaired, infections removed: 1\n", "  cannot be repaired\n",
                           "  not repaired: the file holds nothing but the virus\n",
                           "  cannot be repaired inside an archive\n", "Damaged, the rest of it left out: A:\\CUT.ZIP\n",
                           "  boot sector restored from the copy the virus kept\n",
                           "Restored boot sectors            1\n"}) {
    EXPECT_TRUE(contains(own.printer, line)) << line << "is not in\n" << own.printer;
  }

  const struct {
    const char* name;
    std::string home;
  } others[] = {{"shortest", home("shortest", shortest, false)}, {"filled", home("filled", filled, true)}};
  for (const auto& other : others) {
    const Outputs outputs = run(other.home, other.name);
    EXPECT_EQ(outputs.printer, own.printer) << other.name;
    EXPECT_EQ(outputs.report, own.report) << other.name;
    ASSERT_EQ(outputs.screens.size(), own.screens.size()) << other.name;
    for (size_t i = 0; i < own.screens.size(); ++i) EXPECT_EQ(outputs.screens[i], own.screens[i]) << other.name << i;
  }
}

// A named text the user changed shows; a line the program cannot use is
// left out, and standard error says where it is once the run is over.
TEST_F(MessageFilesTest, AChangedNamedTextShowsAndALineLeftOutIsNamedOnStandardError) {
  c_drive.write("fixed.com", infect(repair_case("R55_row64")).file);
  std::vector<std::string> messages;
  for (int slot = 0; slot < MESSAGE_SLOTS; ++slot) messages.push_back(message(slot));
  const std::string folder = home("changed", messages, false);
  std::ofstream(folder + "/vmsgsx.txt") << "* changed\nrepair_done   mended, %u gone%s\nrepair_impossible   hopeless %s%s\n";
  const BatchRun result = batch({"--home", folder, "--printer", printer_path(), "C:\\", "-r", "-p"});
  EXPECT_EQ(result.status(), 3);
  EXPECT_TRUE(contains(printer_output(), "Infected: C:\\FIXED.COM\n  found virus 534 (COM)\n  mended, 1 gone\n"))
      << printer_output();
  EXPECT_EQ(result.err(), "retroscan: " + fs::canonical(folder).string() +
                              "/vmsgsx.txt line 3: repair_impossible takes the conversions \"%s\", not \"%s%s\"; "
                              "the line is left out\n");
}

}  // namespace
}  // namespace rs::test
