// Runs as scripts make them: lines on standard output a script can split,
// statuses that tell a find from a mistake from something left out, the
// real names of files inside archives and images, lists of paths, and one
// outcome for one thing whichever way it is asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/repair_cases.h"

namespace rs::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int FOUND = 3;
constexpr int LEFT_OUT = 4;
constexpr int PROBLEM = 2;
constexpr size_t TOO_LARGE = 655360;  // one byte more than the file image holds

std::string real(const std::string& path) { return fs::canonical(path).string(); }

// The lines of a text, its last line end dropped.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<json> records_of(const std::string& text, const std::string& kind) {
  std::vector<json> found;
  for (const auto& line : lines_of(text)) {
    const json record = json::parse(line);
    if (record["record"] == kind) found.push_back(record);
  }
  return found;
}

class ScriptedRunsTest : public EndToEndTest {
 protected:
  // A run in a shell, in drive C:'s folder, with $R the program.
  ProcessResult shell(const std::string& script) const {
    return run_process({"bash", "--norc", "--noprofile", "-c", script},
                       {c_drive.root(), {"R=" + retroscan_binary()}});
  }

  // games.zip holding "My Games/infected_program.com", made by zip.
  std::string games_zip(int row = 24) const {
    const std::string staging = work.file("staging");
    fs::create_directories(staging + "/My Games");
    write_file(staging + "/My Games/infected_program.com", infected_com(row));
    run_tool("cd " + shell_quoted(staging) + " && zip -q -r " + shell_quoted(c_drive.path("games.zip")) + " 'My Games'");
    return real(c_drive.path("games.zip"));
  }
};

// A batch run over infected files names each by its real path and its virus,
// one line each, and ends with 3; a mistake on the command line is told on
// standard error and ends with 2, the scan going on as the DOS program's did.
TEST_F(ScriptedRunsTest, ABatchRunNamesItsFindsAndEndsWithAStatusThatTells) {
  c_drive.folder("games");
  c_drive.write("games/pacman.com", infected_com(24));
  c_drive.write("games/Tetris Deluxe.com", infected_com(40));
  c_drive.write("games/clean.com", {0xC3});
  const std::string games = real(c_drive.path("games"));
  const ProcessResult run = retroscan({"--batch", "./games"});
  EXPECT_EQ(run.status, FOUND) << run.err;
  EXPECT_EQ(run.err, "");
  // In the order of the names' bytes, as the walk lists them.
  EXPECT_EQ(lines_of(run.out), (std::vector<std::string>{
                                   "found\t" + virus_name(40) + "\tfile\t" + games + "/Tetris Deluxe.com",
                                   "found\t" + virus_name(24) + "\tfile\t" + games + "/pacman.com",
                                   "summary\tfiles=3\tinfected=2\tboot_sectors=0\tresident=0\tnot_examined=0\tstatus=3",
                               }));

  const ProcessResult nowhere = retroscan({"--batch", "C:\\NOWHERE"});
  EXPECT_EQ(nowhere.status, PROBLEM);
  EXPECT_EQ(nowhere.err, "retroscan: Path not found: C:\\NOWHERE\n");
  EXPECT_EQ(lines_of(nowhere.out).front(), "not_examined\tnot_found\tpath_word\tC:\\\\NOWHERE");

  const ProcessResult unknown = retroscan({"--batch", "./games", "-q"});
  EXPECT_EQ(unknown.status, PROBLEM);
  EXPECT_EQ(unknown.err, "retroscan: Unknown switch -q\n");
  EXPECT_EQ(lines_of(unknown.out).size(), 3u) << "the scan went on: " << unknown.out;
}

TEST_F(ScriptedRunsTest, StatusesAndWhatStandardOutputHolds) {
  c_drive.folder("clean");
  c_drive.write("clean/a.com", {0xC3});
  c_drive.folder("big");
  c_drive.write("big/big.com", std::vector<uint8_t>(TOO_LARGE, 0x90));
  c_drive.folder("bad");
  c_drive.write("bad/a.com", infected_com(24));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;  // the start of standard output
  };
  const Case cases[] = {
      {"everything examined, nothing found", {"./clean"}, 0, "summary\tfiles=1"},
      {"nothing found, something left out", {"./big"}, LEFT_OUT,
       "not_examined\ttoo_large\tfile\t" + real(c_drive.path("big/big.com")) + "\n"},
      {"a find beside something left out", {"./big", "-a", "./bad"}, FOUND, "not_examined\ttoo_large"},
      {"a find, kept at 0", {"--no-found-status", "./bad"}, 0, "found\t"},
      {"no lines", {"--quiet", "./bad"}, FOUND, ""},
      {"the records alone", {"--json", "-", "./bad"}, FOUND, "{\"record\":\"start\""},
      {"the report alone", {"--report", "-", "./bad", "-w"}, FOUND, "Infected: D:\\A.COM\r\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--batch"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult run = retroscan(arguments);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << c.name;
    if (c.out.empty()) {
      EXPECT_EQ(run.out, "") << c.name;
    }
  }
  EXPECT_FALSE(c_drive.exists("-")) << "--report - writes no file of that name";
}

// A member stored as "My Games/infected_program.com" is named so, beside its
// DOS path, in the records and in the lines; a name that holds a tab and a
// line feed stays one field of one line.
TEST_F(ScriptedRunsTest, FilesInsideArchivesAreNamedByTheNamesTheArchiveHolds) {
  const std::string zip = games_zip();
  c_drive.write("odd\tname\n.com", infected_com(40));
  const ProcessResult run = retroscan({"--batch", "--json", work.file("run.jsonl"), "C:\\"});
  EXPECT_EQ(run.status, FOUND) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  // The folder's files first, then the archive walked as a folder.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], "found\t" + virus_name(40) + "\tfile\t" + real(c_drive.root()) + "/odd\\tname\\n.com");
  EXPECT_EQ(lines[1], "found\t" + virus_name(24) + "\tfile\t" + zip + "\tMy Games/infected_program.com");

  const auto infected = records_of(text_file(work.file("run.jsonl")), "infected_file");
  ASSERT_EQ(infected.size(), 2u);
  EXPECT_EQ(infected[0]["host_path"], real(c_drive.root()) + "/odd\tname\n.com");
  EXPECT_EQ(infected[1]["dos_path"], "C:\\GAMES.ZIP\\MYGAME~1\\INFECT~1.COM");
  EXPECT_EQ(infected[1]["host_path"], zip);
  EXPECT_EQ(infected[1]["inside"], "MYGAME~1\\INFECT~1.COM");
  EXPECT_EQ(infected[1]["names"], json({"My Games/infected_program.com"}));
}

// The same floppy image mounted as a drive and met in a folder's walk: its
// file is named the same way, by the image's host path and the names in it.
TEST_F(ScriptedRunsTest, AnImageIsDescribedAlikeMountedOrMetInTheWalk) {
  c_drive.folder("disks");
  const ToolImage floppy{c_drive.path("disks/disk1.img")};
  run_tool("mkfs.fat -n GAMES -C " + shell_quoted(floppy.path) + " 1440 >/dev/null");
  run_tool("mmd " + floppy.option() + " '::/Arcade Games'");
  tool_put(work, floppy, "Arcade Games/Tetris Deluxe.com", infected_com(40));
  const std::vector<json> mounted =
      records_of(retroscan({"--batch", "--json", "-", "--drive", "A:=" + floppy.path, "A:", "-a", "-i"}).out,
                 "infected_file");
  const ProcessResult walked_run = retroscan({"--batch", "--json", "-", "C:\\DISKS", "-a", "-i"});
  EXPECT_EQ(walked_run.status, FOUND) << "the image walked and its label are no things left out";
  const std::vector<json> walked = records_of(walked_run.out, "infected_file");
  ASSERT_EQ(mounted.size(), 1u);
  ASSERT_EQ(walked.size(), 1u);
  for (const char* field : {"host_path", "inside", "names"}) EXPECT_EQ(mounted[0][field], walked[0][field]) << field;
  EXPECT_EQ(walked[0]["host_path"], real(floppy.path));
  EXPECT_EQ(walked[0]["names"], json({"Arcade Games/Tetris Deluxe.com"}));
  EXPECT_TRUE(records_of(walked_run.out, "not_examined").empty()) << walked_run.out;
}

// find . -print0 over 100 folders, each scanned in a turn of its own in one
// run, on two drive letters given back and taken again by turns.
TEST_F(ScriptedRunsTest, AListOfAHundredFoldersIsScannedWhole) {
  for (int i = 0; i < 100; ++i) {
    c_drive.folder("f" + std::to_string(i));
    c_drive.write("f" + std::to_string(i) + "/game.com", infected_com(24));
  }
  const ProcessResult run =
      shell("find . -mindepth 1 -maxdepth 1 -type d -print0 | \"$R\" --batch --json - --files-from - --null");
  EXPECT_EQ(run.status, FOUND) << run.err;
  const auto infected = records_of(run.out, "infected_file");
  ASSERT_EQ(infected.size(), 100u);
  std::set<std::string> letters;
  for (const auto& record : infected) letters.insert(record["dos_path"].get<std::string>().substr(0, 2));
  EXPECT_EQ(letters, (std::set<std::string>{"D:", "E:"}));
  EXPECT_EQ(records_of(run.out, "summary").size(), 100u);
  EXPECT_EQ(records_of(run.out, "end")[0]["infected_files"], 100);
}

// Names with line feeds need --null; a listed path that is gone is told and
// the others are scanned; --exclude leaves out what it names, in folders and
// inside archives, and passes over listed paths below an excluded folder.
TEST_F(ScriptedRunsTest, ListsAndExclusions) {
  c_drive.folder("a\nb");
  c_drive.write("a\nb/x.com", infected_com(24));
  const ProcessResult by_null = shell("printf 'a\\nb\\0gone\\0' | \"$R\" --batch --files-from - --null");
  EXPECT_EQ(by_null.status, PROBLEM);
  EXPECT_EQ(by_null.err, "retroscan: cannot find gone: No such file or directory\n");
  const auto lines = lines_of(by_null.out);
  ASSERT_EQ(lines.size(), 3u) << by_null.out;
  EXPECT_EQ(lines[0], "found\t" + virus_name(24) + "\tfile\t" + real(c_drive.root()) + "/a\\nb/x.com");
  EXPECT_EQ(lines[1], "not_examined\tnot_found\tpath_word\tgone");

  const std::string zip = games_zip();
  c_drive.folder("keep");
  c_drive.write("keep/a.com", infected_com(24));
  c_drive.folder("skip");
  c_drive.write("skip/a.com", infected_com(24));
  const auto found_in = [&](const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--batch", "--json", "-", "C:\\"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<std::string> hosts;
    for (const auto& record : records_of(retroscan(all).out, "infected_file")) hosts.push_back(record["host_path"]);
    return hosts.size();
  };
  EXPECT_EQ(found_in({}), 4u);
  EXPECT_EQ(found_in({"--exclude", "skip"}), 3u);
  EXPECT_EQ(found_in({"--exclude", "*.zip", "--exclude", "skip"}), 2u);
  EXPECT_EQ(found_in({"--exclude", "*/games.zip/My Games/*"}), 3u) << "a member, by the names the archive holds";
  EXPECT_EQ(found_in({"--exclude", "infected_program.com"}), 3u);
  const ProcessResult listed = shell("printf 'skip/a.com\\nkeep/a.com\\n' | \"$R\" --batch --files-from - --exclude skip");
  EXPECT_EQ(lines_of(listed.out).size(), 2u) << listed.out;
  EXPECT_TRUE(contains(listed.out, "/keep/a.com\n")) << listed.out;
}

// --list names every file examined with the digests sha256sum and zlib give.
TEST_F(ScriptedRunsTest, ListingGivesEachExaminedFilesDigestsAndVerdict) {
  games_zip();
  c_drive.write("clean.com", pattern_bytes(3000, 7));
  c_drive.write("notes.txt", {'h', 'i'});
  const ProcessResult run = retroscan({"--batch", "--json", "-", "--list", "C:\\"});
  EXPECT_EQ(run.status, FOUND) << run.err;
  // The folder's three files, then the member of the archive walked.
  const auto files = records_of(run.out, "file");
  ASSERT_EQ(files.size(), 4u) << run.out;
  const auto digest = [&](const std::string& path) {
    const std::string sha = run_tool("sha256sum " + shell_quoted(path));
    const std::string crc = run_tool("python3 -c 'import sys, zlib; print(\"%08x\" % zlib.crc32(open(sys.argv[1], \"rb\").read()))' " +
                                     shell_quoted(path));
    return std::pair<std::string, std::string>{sha.substr(0, 64), crc.substr(0, 8)};
  };
  EXPECT_EQ(files[0]["dos_path"], "C:\\CLEAN.COM");
  EXPECT_EQ(files[0]["verdict"], "clean");
  EXPECT_EQ(files[0]["size"], 3000);
  const auto clean = digest(c_drive.path("clean.com"));
  EXPECT_EQ(files[0]["sha256"], clean.first);
  EXPECT_EQ(files[0]["crc32"], clean.second);
  EXPECT_EQ(files[1]["dos_path"], "C:\\GAMES.ZIP");
  EXPECT_EQ(files[1]["sha256"], digest(c_drive.path("games.zip")).first);
  EXPECT_EQ(files[3]["names"], json({"My Games/infected_program.com"}));
  EXPECT_EQ(files[3]["verdict"], "infected");
  EXPECT_EQ(files[3]["row"], 24);
  const auto member = digest(work.file("staging/My Games/infected_program.com"));
  EXPECT_EQ(files[3]["sha256"], member.first);
  EXPECT_EQ(files[3]["crc32"], member.second);
}

// One outcome for one thing: a report file that cannot be made ends the run
// as a JSON file that cannot be made does, and a member of an archive that
// cannot be repaired there is not a file the disk refused.
TEST_F(ScriptedRunsTest, OneThingHasOneOutcome) {
  c_drive.write("a.com", infected_com(24));
  const std::string missing = work.file("missing/r.txt");
  for (const std::string& option : {std::string("--report"), std::string("--json"), std::string("--printer")}) {
    std::vector<std::string> arguments = {"--batch", "--no-found-status", option, missing, "C:\\", "-w", "-p"};
    EXPECT_EQ(retroscan(arguments).status, PROBLEM) << option;
  }

  const Infection repairable = infect(repair_case("R55_row64"));
  const std::string staging = work.file("members");
  fs::create_directories(staging);
  write_file(staging + "/fix.com", repairable.file);
  run_tool("cd " + shell_quoted(staging) + " && zip -q " + shell_quoted(c_drive.path("members.zip")) + " fix.com");
  const std::vector<uint8_t> before = c_drive.read("members.zip");
  const ProcessResult run = retroscan({"--batch", "--json", "-", "C:\\MEMBERS.ZIP", "-r"});
  const auto infected = records_of(run.out, "infected_file");
  ASSERT_EQ(infected.size(), 1u);
  EXPECT_EQ(infected[0]["repair"]["result"], "cannot_repair_in_archive");
  EXPECT_EQ(records_of(run.out, "summary")[0]["not_repaired"], 1);
  EXPECT_EQ(records_of(run.out, "summary")[0]["not_written"], 0);
  EXPECT_EQ(c_drive.read("members.zip"), before);
}

}  // namespace
}  // namespace rs::test
