// Whole screens: each window state the program draws, run from its start with
// keys typed up to that state, compared cell by cell with a screen kept in
// tests/screens/NAME.txt (the 80 x 25 characters as UTF-8, one line a row).
//
// After a change that means to alter a screen, RETROSCAN_WRITE_SCREENS=1
// writes the screens seen over the kept ones; look at the difference before
// committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios_disk.h"
#include "shell/program.h"
#include "support/case_name.h"
#include "support/repair_cases.h"
#include "support/shell_fixture.h"
#include "support/virus_fixture.h"

namespace rs::test {
namespace {

constexpr std::string_view WRITE_SCREENS = "RETROSCAN_WRITE_SCREENS";
constexpr int STATUS_KEYS_RAN_OUT = 2;

// What a case puts in place before the program starts.
struct Scene {
  Scene(Pc& machine_in, MemoryDrive& drive_c_in) : machine(machine_in), drive_c(drive_c_in) {}

  Pc& machine;
  MemoryDrive& drive_c;
  bool message_file = true;
  bool title_file = true;
  // A key pauses the walk at the first poll after the screen shows this text.
  std::string pause_once_shown;

  // A 1.44M floppy in drive A: whose next reads fail with these statuses.
  void floppy_failing(std::vector<uint8_t> statuses) {
    machine.dos.mount('A', std::make_unique<MemoryDrive>(0xF0));
    auto disk = std::make_unique<MemoryDisk>(DiskGeometry{80, 2, 18});
    disk->fail_next_reads(std::move(statuses));
    machine.disk.attach(0, std::move(disk));
  }

  // An inert file that row 24 of the virus table recognises.
  void infected_file(std::string_view name) {
    const auto planted = plant_row(24, KIND_COM);
    ASSERT_TRUE(planted);
    drive_c.add_file(name, planted->bytes);
  }
};

using SceneSetUp = void (*)(Scene&);

struct CellAttribute {
  const char* what;
  int col;
  int row;
  uint8_t attribute;
};

struct ScreenCase {
  const char* name;  // the test's name and its screen's file name
  std::vector<const char*> words;
  const char* keys;  // typed up to the state; the screen is the one shown when they run out
  SceneSetUp set_up;
  std::vector<CellAttribute> attributes;
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

void no_set_up(Scene&) {}

const ScreenCase CASES[] = {
    {"title_screen", {"C:"}, "", no_set_up,
     {{"background frame", 0, 0, 0x74}, {"background interior", 1, 1, 0x17},
      {"title frame", 13, 2, 0x0D}, {"picture", 14, 3, 0x0E}}},
    {"title_screen_monochrome", {"C:"}, "", [](Scene& s) { s.machine.video.set_mode(7); },
     {{"shaded background", 1, 1, 0x07}, {"background frame", 0, 0, 0x70}}},
    {"settings_dialog", {}, " ", no_set_up,
     {{"frame", 16, 6, 0x21}, {"title", 38, 6, 0x5F}, {"check mark", 18, 10, 0x24},
      {"selected item", 20, 10, 0x5E}, {"hot letter", 20, 11, 0x23}, {"item", 21, 11, 0x21}}},
    {"prompt_first_line", {}, " {ESC}C:\\ -s", no_set_up,
     {{"prompt frame", 24, 16, 0x34}, {"line entry interior", 21, 19, 0x30}}},
    {"prompt_go_on_or_quit", {"C:"}, "   ", no_set_up,
     {{"selected item", 30, 20, 0x57}, {"hot letter", 45, 20, 0x31}, {"item", 46, 20, 0x34}}},
    {"drive_note", {"C:"}, " ", no_set_up,
     {{"frame", 15, 16, 0x34}, {"text", 17, 18, 0x30}}},
    {"scan_with_result_line", {"C:"}, "  ",
     [](Scene& s) {
       s.infected_file("A.COM");
       s.drive_c.add_file("B.COM", {0x90, 0xC3});
       s.pause_once_shown = "found virus";
     },
     {{"frame", 14, 2, 0x3F}, {"title", 38, 2, 0x4E}, {"result line", 15, 6, 0x3E},
      {"directory line", 15, 4, 0x30}}},
    {"summary_without_infections", {"C:"}, "  ", no_set_up,
     {{"frame", 4, 9, 0x74}, {"title", 17, 9, 0x74}, {"count line", 5, 11, 0x0D}}},
    {"summary_with_virus_list", {"C:"}, "  ", [](Scene& s) { s.infected_file("A.COM"); },
     {{"list frame", 39, 2, 0x02}, {"list title", 52, 2, 0x21}, {"list line", 40, 4, 0x0E}}},
    {"disk_error_medium", {"A:"}, "  ", [](Scene& s) { s.floppy_failing({0x03}); },
     {{"frame", 19, 11, 0x4E}, {"line", 30, 13, 0x4F}, {"selected item", 22, 16, 0x04},
      {"hot letter", 37, 16, 0x4E}, {"item", 38, 16, 0x40}}},
    {"disk_error_not_ready", {"A:"}, "  ", [](Scene& s) { s.floppy_failing({0x80}); }, {}},
    {"disk_error_other", {"A:"}, "  ", [](Scene& s) { s.floppy_failing({0x04}); }, {}},
    {"file_write_error", {"C:", "-r"}, "  ",
     [](Scene& s) {
       s.drive_c.add_file("GAME.COM", infect(repair_case("R55_row64")).file);
       s.drive_c.set_write_protected(true);
     },
     {{"selected item", 20, 16, 0x04}}},
    {"error_box_unknown_switch", {"C:", "-g"}, "  ", no_set_up,
     {{"frame", 13, 11, 0x4E}, {"text", 40, 13, 0x4F}}},
    {"missing_message_file", {}, "", [](Scene& s) { s.message_file = false; },
     {{"frame", 9, 11, 0x4E}, {"title", 35, 11, 0x4E}, {"text", 25, 13, 0x4F}}},
    {"missing_title_file", {}, "", [](Scene& s) { s.title_file = false; }, {}},
};

struct Capture {
  std::string text;
  std::vector<uint8_t> cells;
};

std::string kept_screen_path(std::string_view name) {
  return std::string(RETROSCAN_SOURCE_DIR) + "/tests/screens/" + std::string(name) + ".txt";
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The rows that differ, each as the kept screen has it and as the program
// showed it.
std::string screen_difference(const std::string& expected, const std::string& actual) {
  const auto want = lines_of(expected);
  const auto got = lines_of(actual);
  std::ostringstream out;
  for (size_t row = 0; row < std::max(want.size(), got.size()); ++row) {
    const std::string w = row < want.size() ? want[row] : "(none)";
    const std::string g = row < got.size() ? got[row] : "(none)";
    if (w == g) continue;
    out << "row " << row << "\n  kept:  |" << w << "|\n  shown: |" << g << "|\n";
  }
  return out.str();
}

class ScreensTest : public ShellTest, public ::testing::WithParamInterface<ScreenCase> {
 protected:
  // Runs the program from its start until the keys run out; the screen shown
  // then.
  Capture run_to_state(const ScreenCase& c) {
    Scene scene{*machine, *drive_c};
    c.set_up(scene);
    install_home(scene.message_file, scene.title_file);
    Capture shown;
    pc().keyboard.on_wait = [&shown] {
      const auto buffer = pc().video.buffer();
      shown = {pc().video.screen_text(), {buffer.begin(), buffer.end()}};
    };
    bool paused = false;
    pc().keyboard.on_poll = [&] {
      if (paused || scene.pause_once_shown.empty()) return;
      if (!shows(pc().video.screen_text(), scene.pause_once_shown)) return;
      paused = true;
      type("{PAUSE}");
    };
    type(c.keys);
    std::vector<const char*> words = c.words;
    words.insert(words.begin(), "Z:\\RETROSCN.EXE");
    const int status = run_program([&] { program_main(static_cast<int>(words.size()), words.data()); });
    EXPECT_EQ(status, STATUS_KEYS_RAN_OUT) << "the program should still wait for a key";
    return shown;
  }
};

TEST_P(ScreensTest, WholeScreenIsTheKeptOne) {
  const ScreenCase& c = GetParam();
  const Capture shown = run_to_state(c);
  ASSERT_EQ(shown.cells.size(), static_cast<size_t>(VIDEO_BUFFER_BYTES)) << "the program never waited for a key";
  const std::string path = kept_screen_path(c.name);
  if (std::getenv(WRITE_SCREENS.data()) != nullptr) {
    std::ofstream(path, std::ios::binary) << shown.text;
  }
  const std::string kept = file_text(path);
  ASSERT_FALSE(kept.empty()) << path << " is missing";
  EXPECT_TRUE(shown.text == kept) << screen_difference(kept, shown.text);
  for (const auto& cell : c.attributes) {
    const size_t at = (static_cast<size_t>(cell.row) * VIDEO_COLUMNS + static_cast<size_t>(cell.col)) * 2 + 1;
    EXPECT_EQ(int{shown.cells[at]}, int{cell.attribute}) << cell.what << " at " << cell.col << ", " << cell.row;
  }
}

INSTANTIATE_TEST_SUITE_P(States, ScreensTest, ::testing::ValuesIn(CASES), CaseName());

}  // namespace
}  // namespace rs::test
