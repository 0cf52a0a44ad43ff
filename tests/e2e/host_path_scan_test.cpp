// DOS words that are host paths: the folder or image they name is mounted on
// a drive of its own and scanned.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace rs::test {
namespace {

using HostPathScanTest = EndToEndTest;

TEST_F(HostPathScanTest, FoldersAndImagesNamedByHostPathsAreScanned) {
  const std::string games = work.file("games");
  std::filesystem::create_directories(games);
  write_file(games + "/pacman.com", infected_com(24));
  c_drive.folder("disks");
  const ToolImage floppy{c_drive.path("disks/floppy.img")};
  run_tool("mkfs.fat -C " + shell_quoted(floppy.path) + " 1440 >/dev/null");
  tool_put(work, floppy, "TETRIS.COM", infected_com(40));
  struct Case {
    std::string word;
    std::vector<std::string> environment;
    std::string infected;  // the DOS path the walk gives the infected file
    int row;
  };
  const Case cases[] = {
      {games, {}, "D:\\PACMAN.COM", 24},
      {"~/games", {"HOME=" + work.path()}, "D:\\PACMAN.COM", 24},
      {"./disks/floppy.img", {}, "A:\\TETRIS.COM", 40},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(printer_path());
    const BatchRun run = batch({"--printer", printer_path(), c.word, "-p"}, c.environment);
    EXPECT_EQ(run.status(), 3) << c.word << ": " << run.err();
    EXPECT_FALSE(run.screen_with("Drive " + c.infected.substr(0, 2) + " is next").empty()) << c.word;
    const std::string printed = printer_output();
    EXPECT_EQ(printed.rfind("Infected: " + c.infected + "\n  found virus " + virus_name(c.row) + "\n", 0), 0u)
        << c.word << ": " << printed;
    EXPECT_TRUE(contains(printed, "Files examined                   1\n")) << "only what the word names";
  }
}

// A lone "/" is a switch word, refused as a switch (a mistake a batch run
// ends with 2 for), and the walk covers the current drive; the root folder
// named in any other way is never a drive.
TEST_F(HostPathScanTest, ALoneSlashIsASwitchWordAndTheRootIsNoDrive) {
  c_drive.write("a.com", infected_com(24));
  const BatchRun run = batch({"--", "/"});
  EXPECT_EQ(run.status(), 2) << run.err();
  EXPECT_EQ(run.err(), "retroscan: Unknown switch /\n");
  EXPECT_FALSE(run.screen_with("Unknown switch /").empty());
  EXPECT_FALSE(run.screen_with("Drive C: is next").empty());
  EXPECT_TRUE(run.screen_with("Drive D:").empty());

  for (const std::string word : {"/etc/..", "/etc/../"}) {
    const BatchRun refused = batch({word});
    EXPECT_EQ(refused.status(), 2) << word;
    EXPECT_EQ(refused.err(), "retroscan: " + word + ": the root folder / cannot be a drive; name a folder below it\n");
    EXPECT_TRUE(refused.screens.empty()) << word;
  }
}

// Words that begin as host paths do but are DOS words are what DOS made of
// them, on the command line as typed at the prompt: switches the switch
// reading takes whole, a switch with a path after it, and a file name. A
// batch run ends alike both ways, its error windows told alike.
TEST_F(HostPathScanTest, DosWordsOfTheCommandLineAreReadAsAtThePrompt) {
  c_drive.write("~tmp.com", infected_com(24));
  for (const std::string word : {"/ad", "/a/", "//", "/-", "~TMP.COM"}) {
    SCOPED_TRACE(word);
    std::filesystem::remove(printer_path());
    const BatchRun given = batch({"--printer", printer_path(), word, "-p"});
    const std::string given_printed = printer_output();
    std::filesystem::remove(printer_path());
    const BatchRun typed = batch({"--printer", printer_path(), "--keys", "x{ESC}" + word + " -p{ENTER}"});
    EXPECT_EQ(given.status(), typed.status()) << given.err();
    EXPECT_EQ(given.err(), typed.err());
    EXPECT_EQ(given_printed, printer_output());
    const auto from_the_drive_note = [](const BatchRun& run) {
      return std::vector<std::string>(run.screens.begin() + static_cast<long>(run.first_with("Drive C: is next")),
                                      run.screens.end());
    };
    ASSERT_FALSE(from_the_drive_note(given).empty());
    EXPECT_EQ(from_the_drive_note(given), from_the_drive_note(typed));
  }
  EXPECT_TRUE(contains(printer_output(), "Infected: ~TMP.COM\n")) << printer_output();
}

// At the prompt a host folder with blanks in its name is typed in double
// quotes.
TEST_F(HostPathScanTest, AQuotedFolderWithBlanksIsTypedAtThePrompt) {
  c_drive.folder("my games");
  c_drive.write("my games/pacman.com", infected_com(24));
  const BatchRun run = batch({"--printer", printer_path(), "--keys", "x{ESC}\"./my games\" -p{ENTER}"});
  EXPECT_EQ(run.status(), 3) << run.err();
  EXPECT_EQ(run.err(), "");
  EXPECT_FALSE(run.screen_with("Drive D: is next").empty());
  EXPECT_EQ(printer_output().rfind("Infected: D:\\PACMAN.COM\n  found virus " + virus_name(24) + "\n", 0), 0u)
      << printer_output();
}

// After "--" a word that names a host folder is a DOS path like any other,
// one that the current drive does not have.
TEST_F(HostPathScanTest, EveryWordAfterTwoDashesIsADosWord) {
  c_drive.folder("games");
  const BatchRun mounted = batch({"./games"});
  EXPECT_FALSE(mounted.screen_with("Drive D: is next").empty());
  const BatchRun as_dos = batch({"--", "./games"});
  EXPECT_EQ(as_dos.status(), 2) << as_dos.err();
  EXPECT_EQ(as_dos.err(), "retroscan: Path not found: ./GAMES\n");
  EXPECT_FALSE(as_dos.screen_with("Drive C: is next").empty());
  EXPECT_TRUE(as_dos.screen_with("Drive D:").empty());
}

// Typed at the prompt, a host path that names nothing stays as typed: the
// walk does not find it, and why is told once the terminal is given back.
TEST_F(HostPathScanTest, TypedHostPathThatCannotBeMountedIsToldAfterTheRun) {
  const BatchRun run = batch({"--keys", "x{ESC}./nowhere{ENTER}x"});
  EXPECT_EQ(run.status(), 2) << run.err();
  EXPECT_FALSE(run.screen_with("Path not found: ./NOWHERE").empty());
  EXPECT_EQ(run.err(),
            "retroscan: Path not found: ./NOWHERE\n"
            "retroscan: ./nowhere: nothing on this machine has that name, so it is a DOS path\n");
}

}  // namespace
}  // namespace rs::test
