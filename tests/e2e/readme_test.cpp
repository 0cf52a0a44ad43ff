// The examples of README.md as a user pastes them into bash, in a folder laid
// out as the README says; each does what its comment says. `retroscan` is the
// program of this build, run without a terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "platform/key_script.h"
#include "platform/pc.h"
#include "support/memory_builder.h"
#include "support/repair_cases.h"

namespace rs::test {
namespace {

constexpr const char* FIRST_LINE = "cd ~/old-disks";

// The lines of the README's block of examples, their comments cut.
std::vector<std::string> readme_examples() {
  std::ifstream file(std::string(RETROSCAN_SOURCE_DIR) + "/README.md");
  std::vector<std::string> lines;
  bool in_block = false;
  for (std::string line; std::getline(file, line);) {
    if (line == FIRST_LINE) in_block = true;
    if (!in_block) continue;
    if (line.rfind("```", 0) == 0) break;
    line = line.substr(0, line.find("  #"));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// What one example left behind.
struct Outcome {
  std::string folder;   // ~/old-disks
  std::string screens;  // the screen log of the run
  std::string out;      // what it wrote on standard output
};

// ~/old-disks as the README lays it out, every piece with an inert sample in it.
class OldDisks {
 public:
  explicit OldDisks(const TempDir& home) : folder_(home.file("old-disks")) {
    std::filesystem::create_directories(folder_ + "/games");
    write_file(folder_ + "/games/pacman.com", infected_com(24));

    TempDir images;
    const ToolImage floppy = make_fat_image(images, "disk1.img", 1440);
    tool_put(images, floppy, "TETRIS.COM", infected_com(40));
    std::filesystem::rename(floppy.path, folder_ + "/disk1.img");

    hard_disk_ = make_hard_disk_image(images, "hd.img", 12);
    tool_put(images, hard_disk_, "GAME.COM", infect(repair_case("R55_row64")).file);
    std::filesystem::rename(hard_disk_.path, folder_ + "/hd.img");
    hard_disk_.path = folder_ + "/hd.img";

    write_file(folder_ + "/dump.bin", resident_virus_dump());
  }

  const std::string& folder() const { return folder_; }
  const ToolImage& hard_disk() const { return hard_disk_; }

  // 640 KiB of DOS memory with one resident virus in the chain of blocks.
  static std::vector<uint8_t> resident_virus_dump() {
    ScriptKeys no_keys;
    StringPrinter no_printer;
    Pc machine(no_keys, no_printer);
    MemoryBuilder memory(machine);
    memory.kilobytes(640).list_of_lists({0x0100, 0x0026}, 0x0700);
    memory.chain(0x0700, {{8, 0x00FF}, {0x0801, 0x00A0}, {0x08A2, 0x0FFF}, {0, 0x2000}, {0x38A3, 0x675D}});
    memory.plant(0, 0x1234);
    std::vector<uint8_t> dump = memory_snapshot(machine.memory);
    dump.resize(640 * 1024);
    return dump;
  }

 private:
  std::string folder_;
  ToolImage hard_disk_;
};

struct Example {
  std::string keys;  // typed before the batch run's Esc keys
  std::function<void(const Outcome&, const OldDisks&)> check;
  std::string err = {};  // standard error: --batch, which these runs are, says where a dump's chain starts
  int status = 3;        // a batch run that found a virus
};

std::string real_path(const std::string& path) { return std::filesystem::canonical(path).string(); }

const std::map<std::string, Example>& expected_examples() {
  static const std::map<std::string, Example> examples = {
      {"retroscan --batch ./games",
       {"",
        [](const Outcome& o, const OldDisks&) {
          EXPECT_EQ(o.out, "found\t" + virus_name(24) + "\tfile\t" + real_path(o.folder + "/games/pacman.com") +
                               "\nsummary\tfiles=1\tinfected=1\tboot_sectors=0\tresident=0\tnot_examined=0\tstatus=3\n");
        }}},
      {"retroscan --batch --json - ./games -a",
       {"",
        [](const Outcome& o, const OldDisks&) {
          EXPECT_TRUE(contains(o.out, "{\"record\":\"infected_file\",\"dos_path\":\"D:\\\\PACMAN.COM\",\"host_path\":\"" +
                                          real_path(o.folder + "/games/pacman.com") + "\""))
              << o.out;
          EXPECT_FALSE(contains(o.out, "found\t")) << "the records alone";
        }}},
      {"find . -name '*.img' -print0 | retroscan --batch --files-from - --null --list",
       {"",
        [](const Outcome& o, const OldDisks&) {
          const std::string floppy = real_path(o.folder + "/disk1.img");
          const std::string hard_disk = real_path(o.folder + "/hd.img");
          EXPECT_TRUE(contains(o.out, "found\t" + virus_name(40) + "\tfile\t" + floppy + "\tTETRIS.COM\n")) << o.out;
          EXPECT_TRUE(contains(o.out, "\t" + hard_disk + "\tPART1/GAME.COM\n")) << o.out;
          EXPECT_TRUE(contains(o.out, "file\tinfected\t")) << o.out;
          EXPECT_TRUE(contains(o.out, "\tstatus=3\n")) << o.out;
        }}},
      {"retroscan",
       {"x{ESC}{ENTER}",
        [](const Outcome& o, const OldDisks&) {
          EXPECT_TRUE(contains(o.screens, message(68))) << "the settings dialog";
          EXPECT_TRUE(contains(o.screens, message(50))) << "the prompt for drives and paths";
        }}},
      {"retroscan 'C:\\' -s",
       {"",
        [](const Outcome& o, const OldDisks&) {
          EXPECT_TRUE(contains(o.screens, "Drive C: is next")) << o.screens;
          // The images in the folder are walked as folders too.
          EXPECT_TRUE(contains(o.screens, "Files examined                   6")) << o.screens;
          EXPECT_TRUE(contains(o.screens, "Infected files                   3")) << o.screens;
          EXPECT_FALSE(contains(o.screens, "Path not found")) << o.screens;
        }}},
      {"retroscan ~/old-disks/games -s -w",
       {"",
        [](const Outcome& o, const OldDisks&) {
          EXPECT_TRUE(contains(o.screens, "Drive D: is next")) << o.screens;
          EXPECT_TRUE(contains(text_file(o.folder + "/VIRUS.DAT"), "Infected: D:\\PACMAN.COM"));
        }}},
      {"retroscan --drive A:=disk1.img A: -s",
       {"",
        [](const Outcome& o, const OldDisks&) {
          EXPECT_TRUE(contains(o.screens, "Drive A: is next")) << o.screens;
          EXPECT_TRUE(contains(o.screens, "Infected files                   1")) << o.screens;
        }}},
      {"retroscan --drive C:=hd.img 'C:\\' -r",
       {"",
        [](const Outcome&, const OldDisks& disks) {
          EXPECT_EQ(tool_content(disks.hard_disk(), "GAME.COM"), infect(repair_case("R55_row64")).expected);
        }}},
      {"retroscan --drive C:=hd.img 'C:\\' -w -r --backup ~/kept",
       {"",
        [](const Outcome& o, const OldDisks& disks) {
          const Infection infection = infect(repair_case("R55_row64"));
          EXPECT_EQ(tool_content(disks.hard_disk(), "GAME.COM"), infection.expected);
          const std::string image = std::filesystem::canonical(disks.hard_disk().path).string();
          const std::string kept = std::filesystem::path(o.folder).parent_path().string() + "/kept";
          EXPECT_EQ(read_file(kept + image + "/partition-1/GAME.COM"), infection.file);
          EXPECT_TRUE(std::filesystem::exists(kept + "/RSBACKUP.TAG"));
          EXPECT_TRUE(contains(text_file(o.folder + "/VIRUS.DAT"), "  repaired, infections removed: 1"));
        }}},
      {"retroscan --memory dump.bin --memory-out clean.bin 'C:\\'",
       {"",
        [](const Outcome& o, const OldDisks&) {
          std::vector<uint8_t> dump = read_file(o.folder + "/dump.bin");
          dump.resize(Memory::SIZE);
          const MemoryChanges expected = expected_changes(0x1234, {{0x25b, {0xEB, 0x1C}}, {0x21e, {0xEB, 0x36}}});
          EXPECT_EQ(memory_writes(dump, read_file(o.folder + "/clean.bin"), expected), expected);
        },
        "retroscan: memory dump dump.bin: first memory control block 0700h, found by following the chain from "
        "low memory\n"}},
      {"retroscan --batch --screen-log run.txt 'C:\\' -s",
       {"",
        [](const Outcome& o, const OldDisks&) {
          const std::string log = text_file(o.folder + "/run.txt");
          EXPECT_TRUE(contains(log, "--- wait ")) << log;
          EXPECT_TRUE(contains(log, message(15))) << log;
        }}},
  };
  return examples;
}

using ReadmeTest = EndToEndTest;

TEST_F(ReadmeTest, EveryExamplePastedIntoBashRunsAsDescribed) {
  const std::vector<std::string> lines = readme_examples();
  ASSERT_FALSE(lines.empty()) << "the README's block starting with " << FIRST_LINE;
  EXPECT_EQ(lines.size(), expected_examples().size() + 1) << "each example is checked here";
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const auto found = expected_examples().find(line);
    if (found == expected_examples().end()) {
      ADD_FAILURE() << "no check for the README's example: " << line;
      continue;
    }
    TempDir home;
    const OldDisks disks(home);
    const std::string screens = work.file("screens.txt");
    const std::string keys = work.file("keys.txt");
    std::remove(screens.c_str());
    std::ofstream(keys, std::ios::trunc) << found->second.keys;
    const std::string script = "retroscan() { \"$RETROSCAN\" --batch --screen-log \"$SCREENS\" --keys-file \"$KEYS\" "
                               "\"$@\"; }\n" + lines[0] + "\n" + line + "\n";
    const ProcessResult run = run_process(
        {"bash", "--norc", "--noprofile", "-c", script},
        {home.path(), {"HOME=" + home.path(), "RETROSCAN=" + retroscan_binary(), "SCREENS=" + screens, "KEYS=" + keys}});
    EXPECT_EQ(run.status, found->second.status) << line << "\n" << run.err;
    EXPECT_EQ(run.err, found->second.err) << line;
    found->second.check({disks.folder(), text_file(screens), run.out}, disks);
  }
}

}  // namespace
}  // namespace rs::test
