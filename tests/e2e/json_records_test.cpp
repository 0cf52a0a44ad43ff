// The JSON Lines of --json, read back with the JSON library: what a script
// learns of a run over folders, images and memory dumps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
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

using nlohmann::json;

constexpr int LOAD_LIMIT = 655360;  // 40 chunks of 16384 bytes: one byte short of a 41st

class JsonRecordsTest : public EndToEndTest {
 protected:
  // A batch run with --json on standard output; its records in order.
  std::vector<json> records(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--json", "-"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    run = batch(all);
    std::vector<json> lines;
    size_t start = 0;
    for (size_t end = run.process.out.find('\n'); end != std::string::npos;
         start = end + 1, end = run.process.out.find('\n', start)) {
      lines.push_back(json::parse(run.process.out.substr(start, end - start)));
    }
    EXPECT_EQ(start, run.process.out.size()) << "every record ends its line";
    return lines;
  }

  static std::vector<json> of_kind(const std::vector<json>& lines, const std::string& kind) {
    std::vector<json> found;
    for (const auto& line : lines) {
      if (line["record"] == kind) found.push_back(line);
    }
    return found;
  }

  std::string real(const std::string& path) const { return std::filesystem::canonical(path).string(); }

  BatchRun run;
};

// A folder tree with two infected files (one behind a long host name), a
// clean one, a file too large to load and a folder too deep to enter.
TEST_F(JsonRecordsTest, FolderTreeGivesOneRecordPerFindAndPerThingNotExamined) {
  c_drive.folder("games");
  c_drive.write("a.com", infected_com(24));
  c_drive.write("games/Long Name.com", infected_com(40));
  c_drive.write("clean.exe", {'M', 'Z'});
  c_drive.write("big.com", std::vector<uint8_t>(LOAD_LIMIT, 0x90));
  std::string deep;
  for (int level = 0; level < 10; ++level) {
    deep += (deep.empty() ? "" : "/") + std::string("deepfold");
    c_drive.folder(deep);
  }

  const auto lines = records({"--found-status", "C:\\", "-a"});
  EXPECT_EQ(run.status(), 3) << run.err();
  ASSERT_GE(lines.size(), 2u);

  const json& start = lines.front();
  EXPECT_EQ(start["record"], "start");
  EXPECT_EQ(start["dos_words"], json({"C:\\", "-a"}));
  EXPECT_EQ(start["current_drive"], "C");
  EXPECT_EQ(start["drives"][0], json({{"letter", "C"}, {"folder", real(c_drive.root())}, {"read_only", false}}));
  EXPECT_EQ(start["memory"]["source"], "clean");
  EXPECT_FALSE(start["version"].get<std::string>().empty());
  EXPECT_EQ(lines.back(), json({{"record", "end"}, {"status", 3}, {"infected_files", 2}, {"boot_sectors", 0},
                                {"resident", 0}}));

  const auto infected = of_kind(lines, "infected_file");
  ASSERT_EQ(infected.size(), 2u);
  EXPECT_EQ(infected[0], json({{"record", "infected_file"}, {"dos_path", "C:\\A.COM"},
                               {"host_path", real(c_drive.path("a.com"))}, {"virus", virus_name(24)}, {"row", 24}}));
  EXPECT_EQ(infected[1]["dos_path"], "C:\\GAMES\\LONGNA~1.COM");
  EXPECT_EQ(infected[1]["host_path"], real(c_drive.path("games/Long Name.com")));
  EXPECT_EQ(infected[1]["row"], 40);
  EXPECT_FALSE(infected[0].contains("repair")) << "no repair was asked for";

  const auto skipped = of_kind(lines, "not_examined");
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped[0]["what"], "file");
  EXPECT_EQ(skipped[0]["dos_path"], "C:\\BIG.COM");
  EXPECT_EQ(skipped[0]["reason"], "too_large");
  EXPECT_EQ(skipped[1]["what"], "folder");
  EXPECT_EQ(skipped[1]["reason"], "path_too_long");
  EXPECT_EQ(skipped[1]["host_path"], real(c_drive.path(deep)));

  const auto summaries = of_kind(lines, "summary");
  ASSERT_EQ(summaries.size(), 1u);
  const json& summary = summaries[0];
  EXPECT_EQ(summary["drive"], "C");
  EXPECT_EQ(summary["files"], 4);
  EXPECT_EQ(summary["programs"], 4);
  EXPECT_EQ(summary["infected"], 2);
  EXPECT_EQ(summary["boot_infections"], 0);
  EXPECT_EQ(summary["not_examined"], 2);
  EXPECT_EQ(summary["hits"], json::array({{{"virus", virus_name(24)}, {"table", "file"}, {"row", 24}, {"count", 1}},
                                          {{"virus", virus_name(40)}, {"table", "file"}, {"row", 40}, {"count", 1}}}));
}

TEST_F(JsonRecordsTest, CleanFolderHasNoFindAndEndsWithStatus0) {
  c_drive.write("clean.com", {0xC3});
  const auto lines = records({"--found-status", "C:\\", "-a"});
  EXPECT_EQ(run.status(), 0) << run.err();
  EXPECT_TRUE(of_kind(lines, "infected_file").empty());
  ASSERT_EQ(of_kind(lines, "summary").size(), 1u);
  EXPECT_EQ(of_kind(lines, "summary")[0]["infected"], 0);
  EXPECT_EQ(lines.back()["status"], 0);
}

// With R, each infected file's record says what became of it.
TEST_F(JsonRecordsTest, RepairOutcomesAreInTheInfectedFilesRecords) {
  const RepairCase& repairable = repair_case("R55_row64");
  c_drive.write("fixed.com", infect(repairable).file);
  c_drive.write("hopeless.com", infected_com(14));  // a row whose host cannot be rebuilt
  const auto lines = records({"C:\\", "-r", "-e"});
  ASSERT_EQ(run.status(), 3) << run.err();
  const auto infected = of_kind(lines, "infected_file");
  ASSERT_EQ(infected.size(), 2u);
  EXPECT_EQ(infected[0]["dos_path"], "C:\\FIXED.COM");
  EXPECT_EQ(infected[0]["repair"], json({{"result", "repaired"}, {"passes", 1}}));
  EXPECT_EQ(infected[1]["dos_path"], "C:\\HOPELESS.COM");
  EXPECT_EQ(infected[1]["repair"]["result"], "cannot_repair");
  EXPECT_TRUE(infected[1]["repair"].contains("reason"));
  EXPECT_EQ(of_kind(lines, "summary")[0]["repaired"], 1);
  EXPECT_EQ(of_kind(lines, "summary")[0]["not_repaired"], 1);

  c_drive.write("again.com", infect(repairable).file);
  const auto refused = records({"--drive", "C:=" + c_drive.root() + ":ro", "C:\\AGAIN.COM", "-r"});
  const auto again = of_kind(refused, "infected_file");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]["repair"], json({{"result", "not_written"}, {"passes", 1}, {"reason", "the drive is write-protected"}}));
  EXPECT_EQ(refused.front()["drives"][0]["read_only"], true);
}

// Files inside an image name the image and its partition; a boot sector
// find names the BIOS disk, the sector and the image.
TEST_F(JsonRecordsTest, ImagesAndTheirBootSectorsAreNamed) {
  const ToolImage floppy = make_fat_image(work, "floppy.img", 1440);
  tool_put(work, floppy, "GAME.COM", infected_com(24));
  write_bytes_at(floppy.path, 218, {0xF6, 0x06, 0xF9, 0x7D, 0x01, 0x75, 0x42, 0x80});  // boot-virus row 2
  const auto lines = records({"--found-status", "--drive", "A:=" + floppy.path, "A:"});
  EXPECT_EQ(run.status(), 3) << run.err();
  const json& drive_a = lines.front()["drives"][0];
  EXPECT_EQ(drive_a, json({{"letter", "A"}, {"folder", nullptr}, {"image", real(floppy.path)}, {"partition", nullptr}, {"offset", 0},
                           {"read_only", false}}));
  const auto infected = of_kind(lines, "infected_file");
  ASSERT_EQ(infected.size(), 1u);
  EXPECT_EQ(infected[0]["dos_path"], "A:\\GAME.COM");
  EXPECT_EQ(infected[0]["host_path"], real(floppy.path));
  EXPECT_EQ(infected[0]["image"], real(floppy.path));
  EXPECT_EQ(infected[0]["inside"], "GAME.COM");
  EXPECT_EQ(infected[0]["names"], json({"GAME.COM"}));
  const auto boot = of_kind(lines, "boot_sector");
  ASSERT_EQ(boot.size(), 1u);
  EXPECT_EQ(boot[0], json({{"record", "boot_sector"}, {"drive", "A"}, {"bios_drive", "00h"}, {"image", real(floppy.path)},
                           {"host_path", real(floppy.path)}, {"sector", "boot"}, {"chs", {{"cylinder", 0}, {"head", 0}, {"sector", 1}}},
                           {"byte_offset", 0}, {"virus", boot_virus_name(2)}, {"row", 2}}));
  EXPECT_EQ(of_kind(lines, "summary")[0]["hits"].size(), 2u);

  // The boot sector of the active partition lies at the partition's start.
  const ToolImage hard_disk = make_hard_disk_image(work, "hd.img", 16);
  write_bytes_at(hard_disk.path, hard_disk.offset + 218, {0xF6, 0x06, 0xF9, 0x7D, 0x01, 0x75, 0x42, 0x80});
  const auto hd_lines = records({"--drive", "C:=" + hard_disk.path, "C:"});
  EXPECT_EQ(hd_lines.front()["drives"][0]["partition"], 1);
  EXPECT_EQ(hd_lines.front()["bios_disks"], json::array({{{"bios_drive", "80h"}, {"image", real(hard_disk.path)}}}));
  const auto hd_boot = of_kind(hd_lines, "boot_sector");
  ASSERT_EQ(hd_boot.size(), 1u);
  EXPECT_EQ(hd_boot[0]["sector"], "boot");
  EXPECT_EQ(hd_boot[0]["byte_offset"], hard_disk.offset);
}

// Each resident virus of a dump: its entry, its segment, the search that
// found it and the bytes written into it.
TEST_F(JsonRecordsTest, ResidentVirusesOfAMemoryDumpEachGetARecord) {
  constexpr uint16_t FIRST = 0x0700;
  constexpr uint16_t LAST = 0x38A2;
  ScriptKeys no_keys;
  StringPrinter no_printer;
  Pc machine(no_keys, no_printer);
  MemoryBuilder memory(machine);
  memory.kilobytes(640).list_of_lists({0x0100, 0x0026}, FIRST);
  memory.chain(FIRST, {{8, 0x00FF}, {0x0801, 0x00A0}, {0x08A2, 0x0FFF}, {0, 0x2000}, {0x38A3, 0x675D}});
  memory.plant(0, 0x1234).plant(3, 0x9880).plant(22, LAST);
  const std::string dump_file = work.file("dump.bin");
  write_file(dump_file, memory_snapshot(machine.memory));

  const auto lines = records({"--found-status", "--memory", dump_file, "C:\\"});
  EXPECT_EQ(run.status(), 3) << run.err();
  EXPECT_EQ(lines.front()["memory"],
            json({{"first_mcb", "0700"}, {"monitor", false}, {"source", "dump"}, {"file", real(dump_file)},
                  {"found_by", "following the chain from low memory"}}));
  const auto resident = of_kind(lines, "resident");
  ASSERT_EQ(resident.size(), 3u);
  EXPECT_EQ(resident[0], json({{"record", "resident"}, {"entry", 0}, {"segment", "1234"}, {"search", "low memory"},
                               {"neutralised", {{{"address", "1234:025B"}, {"bytes", "EB 1C"}},
                                                {{"address", "1234:021E"}, {"bytes", "EB 36"}}}}}));
  EXPECT_EQ(resident[1]["entry"], 3);
  EXPECT_EQ(resident[1]["search"], "top of memory");
  EXPECT_EQ(resident[1]["neutralised"], json::array({{{"address", "9880:0276"}, {"bytes", "CD 6D CA 02 00"}}}));
  EXPECT_EQ(resident[2]["entry"], 22);
  EXPECT_EQ(resident[2]["segment"], "38A2");
  EXPECT_EQ(resident[2]["search"], "memory block chain");
  EXPECT_EQ(lines.back()["resident"], 3);
}

TEST_F(JsonRecordsTest, RecordsGoToAFileAndWaitForNothing) {
  c_drive.write("a.com", infected_com(24));
  const std::string file = work.file("run.jsonl");
  run = batch({"--json", file, "C:\\"});
  ASSERT_EQ(run.status(), 3) << run.err();
  EXPECT_FALSE(contains(run.process.out, "{")) << "standard output holds the batch lines alone";
  const std::string text = text_file(file);
  EXPECT_EQ(occurrences(text, "\n"), 4u) << text;
  EXPECT_TRUE(contains(text, "\"record\":\"infected_file\",\"dos_path\":\"C:\\\\A.COM\"")) << text;
}

// One table of runs and the status each ends with.
TEST_F(JsonRecordsTest, StatusesOfRunsWithAndWithoutFoundStatus) {
  c_drive.folder("clean");
  c_drive.folder("bad");
  c_drive.write("clean/a.com", {0xC3});
  c_drive.write("bad/a.com", infected_com(24));
  c_drive.folder("big");
  c_drive.write("big/big.com", std::vector<uint8_t>(LOAD_LIMIT, 0x90));
  const ToolImage floppy = make_fat_image(work, "boot.img", 1440);
  write_bytes_at(floppy.path, 218, {0xF6, 0x06, 0xF9, 0x7D, 0x01, 0x75, 0x42, 0x80});
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {
      {"clean folder", {"--found-status", "C:\\CLEAN"}, 0},
      {"infected file", {"--found-status", "C:\\BAD"}, 3},
      {"infected file, a batch run's default", {"C:\\BAD"}, 3},
      {"infected file with --no-found-status", {"--no-found-status", "C:\\BAD"}, 0},
      {"an unknown switch", {"C:\\CLEAN", "-q"}, 2},
      {"a path that names nothing", {"C:\\NOWHERE"}, 2},
      {"nothing found, a file not examined", {"C:\\BIG"}, 4},
      {"the same with --no-found-status", {"--no-found-status", "C:\\BIG"}, 0},
      {"a find beside a file not examined", {"C:\\BIG", "C:\\BAD"}, 3},
      {"infected boot sector", {"--found-status", "--drive", "A:=" + floppy.path, "A:"}, 3},
      {"a drive that does not exist", {"--found-status", "X:"}, 2},
      {"no message file", {"--found-status", "--home", empty_home(), "C:\\BAD"}, 1},
      {"a bad option", {"--found-status", "--nothing"}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(batch(c.arguments).status(), c.status) << c.name;
  }
}

// `retroscan --json - | head -1`: the reader takes one line and goes. The
// run is not killed unseen; it stops, says why on standard error, and ends
// with status 2.
TEST_F(JsonRecordsTest, AReaderThatGoesEndsTheRunWithALine) {
  constexpr int FILES = 1000;  // records for far more than a pipe holds
  for (int i = 0; i < FILES; ++i) c_drive.write("f" + std::to_string(i) + ".com", infected_com(24));
  int records[2];
  ASSERT_EQ(pipe(records), 0);
  const std::string errors = work.file("errors.txt");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(records[1], STDOUT_FILENO);
    const int error_file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(error_file, STDERR_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    close(records[0]);
    if (chdir(c_drive.root().c_str()) != 0) _exit(127);
    execl(retroscan_binary().c_str(), "retroscan", "--batch", "--json", "-", "C:\\", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(records[1]);
  std::string first;
  for (char c = 0; c != '\n' && read(records[0], &c, 1) == 1;) first += c;
  close(records[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(json::parse(first)["record"], "start");
  EXPECT_EQ(text_file(errors), "retroscan: the JSON records could not be written to standard output: Broken pipe\n");
}

// Host names are bytes. One that is not UTF-8 keeps its text, each bad byte
// U+FFFD, and beside it its exact bytes in base64, which a script turns back
// into the name with jq and base64; C1 control characters are escaped, so no
// terminal that shows the records acts on them.
TEST_F(JsonRecordsTest, HostNamesThatAreNotUtf8AreKeptExactly) {
  const std::string not_utf8 = "bad\xff\xfe.com";
  const std::string with_c1 = "c1\xc2\x85\xc2\x9b.com";  // NEL and CSI
  c_drive.write(not_utf8, infected_com(24));
  c_drive.write(with_c1, infected_com(40));
  const std::string out = work.file("run.jsonl");
  ASSERT_EQ(batch({"--json", out, "C:\\"}).status(), 3);
  const std::string text = text_file(out);
  EXPECT_FALSE(contains(text, "\xc2\x85") || contains(text, "\xc2\x9b")) << "no C1 control goes out raw";
  EXPECT_TRUE(contains(text, "c1\\u0085\\u009b.com")) << text;

  const std::string not_utf8_path = real(c_drive.path(not_utf8));
  const std::string with_c1_path = real(c_drive.path(with_c1));
  std::vector<json> infected;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const json record = json::parse(line);
    if (record["record"] == "infected_file") infected.push_back(record);
  }
  ASSERT_EQ(infected.size(), 2u);
  std::string as_text = not_utf8_path;
  as_text.replace(as_text.find("\xff\xfe"), 2, "\uFFFD\uFFFD");
  EXPECT_EQ(infected[0]["host_path"], as_text);
  EXPECT_TRUE(infected[0].contains("host_path_base64"));
  EXPECT_EQ(infected[1]["host_path"], with_c1_path);
  EXPECT_FALSE(infected[1].contains("host_path_base64")) << "only where the text cannot hold the name";

  const std::string named = run_tool("jq -j 'select(.record == \"infected_file\") | .host_path_base64 // empty' " +
                                     shell_quoted(out) + " | base64 -d");
  EXPECT_EQ(named, not_utf8_path);
}

}  // namespace
}  // namespace rs::test
