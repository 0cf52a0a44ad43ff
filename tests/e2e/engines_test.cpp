// YARA rules and ClamAV's database beside the program's own tables: a find
// inside a ZIP inside a floppy image, in boot sectors and in a memory dump,
// in process and through a clamd the test starts; the records and lines of
// those finds, the table's finds unchanged beside them, and runs that cannot
// begin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/json_records.h"
#include "platform/key_script.h"
#include "platform/pc.h"
#include "scan/virus_table.h"
#include "support/clamd_daemon.h"
#include "support/memory_builder.h"
#include "support/repair_cases.h"

namespace rs::test {
namespace {

using nlohmann::json;

// This text is 27 bytes long. The tests that place it by hand rely on that length, for example to
// keep it clear of the partition table or to split it across two chunks.
constexpr std::string_view PLANTED = "RETROSCAN-PLANTED-FOR-RULES";
constexpr int SAMPLE_ROW = 5;
// The text then fills 0x100 to 0x11A of the 512-byte sector, after the parameter block at its
// start and before the signature bytes at 0x1FE, so the sector still mounts as a FAT boot sector.
constexpr size_t BOOT_CODE = 0x100;  // inside the boot code of mkfs.fat's boot sector

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A program-like file with the planted text in the middle of other bytes.
std::vector<uint8_t> planted_file(size_t size, size_t at) {
  // The caller must keep at + 27 within size, since the copy below has no bounds check, and must
  // pass an at of 1 or more, or the text overwrites the jump byte.
  std::vector<uint8_t> bytes(size, 0x90);
  // 0xE9 is the opcode of a near jump, a usual first byte of a COM program.
  bytes[0] = 0xE9;
  std::copy(PLANTED.begin(), PLANTED.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

// The tags and the three meta values, a string, an integer and a boolean, let a test check that
// each reaches the records with its own type. The text ends in a newline so that further rules can
// be put before or after it in one file.
const std::string PLANTED_RULE = "rule Planted : planted dos {\n"
                                 "  meta:\n"
                                 "    author = \"the tests\"\n"
                                 "    weight = 7\n"
                                 "    inert = true\n"
                                 "  strings:\n"
                                 "    $p = \"" + std::string(PLANTED) + "\"\n"
                                 "  condition:\n"
                                 "    $p\n"
                                 "}\n";

// Shared ground for the tests: helpers build the planted media and rule files, and records() runs
// the program and parses its JSON lines. State passes between them through two members, run and
// sample_hash, so the order of calls matters when a test reads either.
class EnginesTest : public EndToEndTest {
 protected:
  // A batch run with --json on standard output; its records in order. Finds
  // keep the status 0 unless the arguments ask for the statuses of finds.
  std::vector<json> records(const std::vector<std::string>& arguments, int status = 0) {
    std::vector<std::string> all = {"--json", "-"};
    if (std::find(arguments.begin(), arguments.end(), "--found-status") == arguments.end()) {
      all.push_back("--no-found-status");
    }
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The run is kept in the member so that a test can print its raw output when a later check
    // fails. The next call overwrites it.
    run = batch(all);
    // An EXPECT and not an ASSERT, because a function that returns a value cannot use ASSERT. With
    // a wrong status the records are still parsed and returned.
    EXPECT_EQ(run.status(), status) << run.err();
    return json_records(run.process.out);
  }

  std::string rules(const std::string& name, const std::string& text) const {
    const std::string path = work.file(name);
    write_file(path, bytes_of(text));
    return path;
  }

  // The floppy image on C:, holding a ZIP of the planted file and of an
  // inert sample of the table's row 5, with the planted text in its boot
  // sector too.
  void floppy_with_zip() {
    // The staging folder goes away when this function returns, so whatever a test needs from it
    // must be copied into the image or hashed before then.
    const TempDir staging;
    write_file(staging.file("PLANT.COM"), planted_file(3000, 1000));
    write_file(staging.file("SAMPLE.COM"), infected_com(SAMPLE_ROW));
    // Changing into the folder first gives the archive bare names, which the expected path
    // GAMES.ZIP\PLANT.COM depends on.
    run_tool("cd " + shell_quoted(staging.path()) + " && zip -q -9 GAMES.ZIP PLANT.COM SAMPLE.COM");
    const ToolImage floppy = make_fat_image(work, "disk.img", 1440);
    tool_copy_in(floppy, staging.file("GAMES.ZIP"), "GAMES.ZIP");
    // The sector is written before the image is copied to C:, so the copy holds both the ZIP and
    // the planted boot code.
    write_bytes_at(floppy.path, BOOT_CODE, bytes_of(PLANTED));
    std::filesystem::copy_file(floppy.path, c_drive.path("disk.img"));
    // The hash covers the whole unpacked SAMPLE.COM, so an engine can match it only when it is
    // handed exactly the bytes that went into the ZIP.
    sample_hash = hash_signature_of_file(staging.file("SAMPLE.COM"), "Test.Sample-1");
  }

  // A memory dump of a DOS of 640 KiB with the planted text in a block.
  std::string dump_with_planted_text() const {
    ScriptKeys no_keys;
    StringPrinter no_printer;
    Pc machine(no_keys, no_printer);
    MemoryBuilder memory(machine);
    memory.kilobytes(640).list_of_lists({0x0100, 0x0026}, 0x0700);
    // Each pair is an owner and a size in paragraphs. The first block's header is at 0x0700, so
    // the next is at 0x0700 + 0xFF + 1 = 0x0800 and its memory starts at 0x0801, the same value as
    // its owner: a program's own block. Owner 0 marks the last block as free.
    memory.chain(0x0700, {{8, 0x00FF}, {0x0801, 0x2000}, {0, 0x7000}});
    for (size_t i = 0; i < PLANTED.size(); ++i) {
      // The segment times 16 plus the offset gives the linear address 0x8010 + 0x345 = 0x8355,
      // well inside the program's block of 0x2000 paragraphs.
      machine.memory.set_byte(0x0801 * 16 + 0x345 + static_cast<uint32_t>(i), static_cast<uint8_t>(PLANTED[i]));
    }
    const std::string path = work.file("dump.bin");
    write_file(path, memory_snapshot(machine.memory));
    return path;
  }

  BatchRun run;
  // Empty until floppy_with_zip() has run; a ClamAV database built from it must come after that
  // call.
  std::string sample_hash;
};

TEST_F(EnginesTest, ARuleFindsThePlantedTextInAZipInAFloppyImageInItsBootSectorAndInMemory) {
  floppy_with_zip();
  const std::string dump = dump_with_planted_text();
  const std::string yara = rules("planted.yar", PLANTED_RULE);
  // The baseline scans the same memory and the same drive without an engine, so a difference in
  // the table's finds can only come from the rules.
  const auto plain = records({"--memory", dump, "C:\\", "-a"});
  const auto lines = records({"--yara", yara, "--memory", dump, "--report", work.file("r.txt"), "C:\\", "-a", "-w"});

  const auto finds = of_kind(lines, "engine_find");
  // An ASSERT, because the checks below index the three finds.
  ASSERT_EQ(finds.size(), 3u) << run.process.out;
  EXPECT_EQ(finds[0]["found_in"], "memory");
  // Records hold resolved paths, so the expected path is made canonical too; the two could differ
  // if the temporary folder were reached through a link.
  EXPECT_EQ(finds[0]["memory_file"], std::filesystem::canonical(dump).string());
  EXPECT_EQ(finds[1]["found_in"], "boot_sector") << "an image's sectors are tested before its files";
  EXPECT_EQ(finds[1]["dos_path"], "C:\\DISK.IMG");
  EXPECT_EQ(finds[1]["sector"], "floppy");
  EXPECT_EQ(finds[2]["found_in"], "file");
  EXPECT_EQ(finds[2]["dos_path"], "C:\\DISK.IMG\\GAMES.ZIP\\PLANT.COM");
  // A file inside an image has two places: host_path stops at the image on the host, and inside
  // goes on from there. The DOS path joins them, C:\DISK.IMG and then GAMES.ZIP\PLANT.COM.
  EXPECT_EQ(finds[2]["host_path"], std::filesystem::canonical(c_drive.path("disk.img")).string());
  EXPECT_EQ(finds[2]["inside"], "GAMES.ZIP\\PLANT.COM");
  EXPECT_EQ(finds[2]["kind"], "COM");
  for (const auto& find : finds) {
    EXPECT_EQ(find["engine"], "YARA");
    EXPECT_EQ(find["rule"], "Planted");
    EXPECT_EQ(find["namespace"], "default");
    EXPECT_EQ(find["tags"], json::array({"planted", "dos"}));
    // The comparison is by JSON type as well, so 7 written as the string "7" or true as "true"
    // would fail.
    EXPECT_EQ(find["meta"], json({{"author", "the tests"}, {"weight", 7}, {"inert", true}}));
  }
  EXPECT_EQ(of_kind(lines, "infected_file"), of_kind(plain, "infected_file")) << "the table's finds as they were";
  // Without this count the comparison above would also hold for two empty lists.
  ASSERT_EQ(of_kind(lines, "infected_file").size(), 1u);
  EXPECT_EQ(of_kind(lines, "summary")[0]["engine_finds"], 3);
  EXPECT_EQ(of_kind(lines, "end")[0]["engine_finds"], 3);
  // The field must be absent, not zero.
  EXPECT_FALSE(of_kind(plain, "summary")[0].contains("engine_finds")) << "records without engines stay as they were";

  // The carriage returns are taken out so that the expected texts can be written with plain
  // newlines.
  const std::string report = without_carriage_returns(text_file(work.file("r.txt")));
  const std::string found = "  found Planted (YARA)\n";
  EXPECT_TRUE(contains(report, "Memory holds a virus:\n" + found)) << report;
  EXPECT_TRUE(contains(report, "Infected: C:\\DISK.IMG\\GAMES.ZIP\\PLANT.COM\n" + found)) << report;
  EXPECT_TRUE(contains(report, "The boot sector of C:\\DISK.IMG holds a virus:\n" + found)) << report;
  EXPECT_TRUE(contains(report, "Infected: C:\\DISK.IMG\\GAMES.ZIP\\SAMPLE.COM\n  found virus " +
                                   virus_name(SAMPLE_ROW) + "\n"))
      << report;
  EXPECT_LT(report.find("Memory holds"), report.find("Infected:")) << "the memory's finds lead the first turn";
}

// One signature is tried twice, first with the database loaded by the program and then through a
// running clamd, and both must give the same find under a different engine name.
TEST_F(EnginesTest, AClamavSignatureFindsTheSampleInTheImageInProcessAndThroughClamd) {
  floppy_with_zip();
  // The first list holds body signatures and the second whole-file hashes; only a hash is given
  // here.
  const ClamavDatabase database = {{}, {sample_hash}};
  write_clamav_database(work.file("db"), database);
  // The daemon has to outlive the loop, since the second case connects to its socket.
  const ClamdDaemon daemon(database);
  ASSERT_TRUE(daemon.ready());
  const auto plain = records({"C:\\", "-a"});
  struct Case {
    std::vector<std::string> options;
    std::string engine;
  };
  const Case cases[] = {{{"--clamav", work.file("db")}, "ClamAV"}, {{"--clamd", daemon.socket()}, "clamd"}};
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--report", work.file("r.txt"), "C:\\", "-a", "-w"});
    const auto lines = records(arguments);
    const auto finds = of_kind(lines, "engine_find");
    // Just one find: the planted text in PLANT.COM and in the boot sector means nothing to this
    // database.
    ASSERT_EQ(finds.size(), 1u) << run.process.out;
    EXPECT_EQ(finds[0]["engine"], c.engine);
    // ClamAV adds .UNOFFICIAL to the names of signatures that do not come from its own signed
    // databases.
    EXPECT_EQ(finds[0]["signature"], "Test.Sample-1.UNOFFICIAL");
    EXPECT_EQ(finds[0]["dos_path"], "C:\\DISK.IMG\\GAMES.ZIP\\SAMPLE.COM");
    EXPECT_FALSE(finds[0].contains("rule"));
    EXPECT_EQ(of_kind(lines, "infected_file"), of_kind(plain, "infected_file")) << c.engine;
    EXPECT_EQ(of_kind(lines, "start")[0]["engines"][0]["engine"], c.engine);
    const std::string report = without_carriage_returns(text_file(work.file("r.txt")));
    // The table's line and the engine's line stand under a single heading, the table's first. Both
    // cases write the same r.txt, but the engine's name in the expected text keeps the first
    // report from satisfying the second case.
    EXPECT_TRUE(contains(report, "Infected: C:\\DISK.IMG\\GAMES.ZIP\\SAMPLE.COM\n  found virus " +
                                     virus_name(SAMPLE_ROW) + "\n  found Test.Sample-1.UNOFFICIAL (" + c.engine + ")\n"))
        << report;
    EXPECT_TRUE(contains(report, "Test.Sample-1.UNOFFICIAL (" + c.engine + "): 1\n")) << report;
  }
}

// Two images are mounted as drives of their own, and each find must name its sector as floppy,
// partition or boot, both in the record and in what a rule's condition sees.
TEST_F(EnginesTest, TheSectorsOfMountedDisksAreHandedOverAsWhatTheyAre) {
  const ToolImage floppy = make_fat_image(work, "a.img", 1440);
  write_bytes_at(floppy.path, BOOT_CODE, bytes_of(PLANTED));
  const ToolImage hard_disk = make_hard_disk_image(work, "hd.img", 32);
  // Offset 0x40 lies in the code of the disk's first sector; the 27 bytes end at 0x5A, far below
  // the partition table at 0x1BE.
  write_bytes_at(hard_disk.path, 0x40, bytes_of(PLANTED));
  // The partition's own boot sector starts at the image's offset, so this plants the text a second
  // time, in a different kind of sector.
  write_bytes_at(hard_disk.path, hard_disk.offset + BOOT_CODE, bytes_of(PLANTED));
  // The rule Sector has no strings and matches on the variables alone, so it fires only if the
  // engine is told that the sector is the partition sector. It stands before Planted, and the
  // finds are expected in that order.
  const std::string yara = rules("sectors.yar", "rule Sector { condition: kind == \"sector\" and boot_sector == \"" +
                                                    std::string("partition") + "\" }\n" + PLANTED_RULE);
  struct Case {
    std::string drive;
    std::vector<std::pair<std::string, std::string>> finds;  // rule, sector
    std::string image;
  };
  // The hard disk gives three finds: its first sector matches both rules, and the boot sector
  // matches only Planted.
  const Case cases[] = {
      {"A:=" + floppy.path, {{"Planted", "floppy"}}, floppy.path},
      {"C:=" + hard_disk.path, {{"Sector", "partition"}, {"Planted", "partition"}, {"Planted", "boot"}}, hard_disk.path},
  };
  for (const Case& c : cases) {
    // The first two characters of the drive option serve as the DOS argument: "A:=" and a path
    // give "A:".
    const auto lines = records({"--yara", yara, "--drive", c.drive, c.drive.substr(0, 2)});
    const auto finds = of_kind(lines, "engine_find");
    ASSERT_EQ(finds.size(), c.finds.size()) << run.process.out;
    for (size_t i = 0; i < finds.size(); ++i) {
      EXPECT_EQ(finds[i]["found_in"], "boot_sector");
      EXPECT_EQ(finds[i]["drive"], c.drive.substr(0, 1));
      EXPECT_EQ(finds[i]["image"], std::filesystem::canonical(c.image).string());
      EXPECT_EQ(finds[i]["rule"], c.finds[i].first);
      EXPECT_EQ(finds[i]["sector"], c.finds[i].second);
    }
  }

  // With switch R a rule's find in a boot sector is not restored either.
  const std::vector<uint8_t> before = read_file(floppy.path);
  const auto repaired = records({"--yara", yara, "--drive", "A:=" + floppy.path, "--report", work.file("r.txt"), "A:",
                                 "-r", "-w"});
  EXPECT_EQ(of_kind(repaired, "engine_find").size(), 1u);
  // The drive is mounted without :ro, so the unchanged bytes show that the program left the sector
  // alone.
  EXPECT_EQ(read_file(floppy.path), before);
  const std::string report = without_carriage_returns(text_file(work.file("r.txt")));
  EXPECT_TRUE(contains(report, "The boot sector of drive A: holds a virus:\n  found Planted (YARA)\n"
                               "  not repaired: another engine's find\n"))
      << report;
}

// Here the image is a file on C: and not a drive, so the finds carry DOS paths: the partition
// sector under the image itself, the boot sector under its PART1. The host path is the image's in
// both.
TEST_F(EnginesTest, TheSectorsOfAHardDiskImageTheWalkMeetsAreHandedOverToo) {
  const ToolImage hard_disk = make_hard_disk_image(work, "hd.img", 32);
  write_bytes_at(hard_disk.path, 0x40, bytes_of(PLANTED));
  write_bytes_at(hard_disk.path, hard_disk.offset + BOOT_CODE, bytes_of(PLANTED));
  std::filesystem::copy_file(hard_disk.path, c_drive.path("hd.img"));
  const auto lines = records({"--yara", rules("planted.yar", PLANTED_RULE), "C:\\", "-a"});
  const auto finds = of_kind(lines, "engine_find");
  ASSERT_EQ(finds.size(), 2u) << run.process.out;
  EXPECT_EQ(finds[0]["dos_path"], "C:\\HD.IMG");
  EXPECT_EQ(finds[0]["sector"], "partition");
  EXPECT_EQ(finds[1]["dos_path"], "C:\\HD.IMG\\PART1");
  EXPECT_EQ(finds[1]["sector"], "boot");
  for (const auto& find : finds) {
    EXPECT_EQ(find["found_in"], "boot_sector");
    EXPECT_EQ(find["host_path"], std::filesystem::canonical(c_drive.path("hd.img")).string());
  }
}

TEST_F(EnginesTest, RulesSeeEachFileAsTheWalkLoadedIt) {
  // The mark makes an EXE whatever the name; a name without a program's
  // extension is "other"; the planted text across the border of the file
  // image's first two chunks is found as anywhere else.
  std::vector<uint8_t> marked = planted_file(100, 10);
  // The two letters replace the jump byte and the filler after it; the planted text starts at 10
  // and stays whole.
  marked[0] = 'M';
  marked[1] = 'Z';
  c_drive.write("MARKED.COM", marked);
  // The reverse of MARKED.COM: the name says EXE but the mark is missing, so the rule Com is
  // expected to match.
  c_drive.write("PLAIN.EXE", planted_file(100, 10));
  c_drive.write("NOTES.TXT", planted_file(100, 10));
  // Five bytes of the text end the first chunk and the other 22 start the second, so a search of
  // each chunk by itself would miss it.
  c_drive.write("LARGE.COM", planted_file(40000, IMAGE_CHUNK_SIZE - 5));
  const std::string kinds = rules("kinds2.yar", PLANTED_RULE +
                                                    "rule Exe { condition: kind == \"EXE\" }\n"
                                                    "rule Com { condition: kind == \"COM\" }\n"
                                                    "rule Other { condition: kind == \"other\" }\n"
                                                    "rule HostPath { condition: host_path contains \"/LARGE.COM\" }\n");
  const auto lines = records({"--yara", kinds, "C:\\", "-a"});
  std::map<std::string, std::vector<std::string>> found;
  for (const auto& find : of_kind(lines, "engine_find")) {
    // Finds in memory or in sectors are left out, as only files are compared here.
    if (find["found_in"] == "file") found[find["dos_path"]].push_back(find["rule"]);
  }
  const std::map<std::string, std::vector<std::string>> expected = {
      {"C:\\LARGE.COM", {"Planted", "Com", "HostPath"}},
      {"C:\\MARKED.COM", {"Planted", "Exe"}},
      {"C:\\NOTES.TXT", {"Planted", "Other"}},
      {"C:\\PLAIN.EXE", {"Planted", "Com"}},
  };
  // Equality of the maps also fails on an extra file, an extra rule or another order of the rules,
  // which is expected to follow the rule file.
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace rs::test

namespace rs::test {
namespace {

TEST_F(EnginesTest, AnotherEnginesFindIsReportedNeverRepairedAndCountsAsAFind) {
  // GAME.COM holds a virus of the table, which is repaired as ever; a rule
  // for the virus's own signature finds it in the file as it was loaded,
  // before the repair took it out. PLANT.COM the table does not know. Both
  // are reported, neither is repaired for a rule.
  const RepairCase& repaired = repair_case("R55_row64");
  const auto infected = infect(repaired);
  const std::vector<uint8_t> planted = planted_file(3000, 1000);
  std::string signature;
  for (const uint8_t b : virus_table[repaired.row].signature1) {
    // Room for a space, two hexadecimal digits and the terminating zero: the byte 0xE9 becomes "
    // E9", the form a YARA hex string takes.
    char digits[4];
    std::snprintf(digits, sizeof digits, " %02X", b);
    signature += digits;
  }
  const std::string yara = rules("both.yar", PLANTED_RULE + "rule Game { strings: $v = {" + signature +
                                                 " } condition: $v }\n");
  // Called before each of the two runs, because switch R rewrites game.com and the second run must
  // start from the same infected file.
  const auto write_files = [&] {
    c_drive.write("game.com", infected.file);
    c_drive.write("plant.com", planted);
  };
  write_files();
  const auto plain = records({"C:\\", "-r"});
  write_files();
  // The helper leaves out --no-found-status when it sees --found-status, hence the expected status
  // 3.
  const auto lines = records({"--yara", yara, "--found-status", "--backup", work.file("kept"), "--report",
                              work.file("r.txt"), "C:\\", "-r", "-w"},
                             3);
  EXPECT_EQ(c_drive.read("game.com"), infected.expected) << "the table's repair as without the rules";
  EXPECT_EQ(c_drive.read("plant.com"), planted) << "a rule's find is never repaired";
  // Below the backup folder the originals keep their full host path. That path starts with a
  // slash, so plain joining is enough: kept and /tmp/x give kept/tmp/x.
  const std::string kept = work.file("kept") + std::filesystem::canonical(c_drive.root()).string();
  EXPECT_EQ(read_file(kept + "/game.com"), infected.file) << "the table's repair keeps the original";
  EXPECT_FALSE(std::filesystem::exists(kept + "/plant.com")) << "nothing is rewritten, so nothing is kept";
  const auto table = of_kind(lines, "infected_file");
  ASSERT_EQ(table.size(), 1u);
  json without_backup = table[0];
  // Only the second run was given --backup, so this field is removed from a copy before the
  // records are compared; the rest must be equal.
  without_backup["repair"].erase("backup");
  EXPECT_EQ(without_backup, of_kind(plain, "infected_file")[0]);
  EXPECT_EQ(of_kind(lines, "engine_find").size(), 2u);

  const std::string report = without_carriage_returns(text_file(work.file("r.txt")));
  EXPECT_TRUE(contains(report, "Infected: C:\\GAME.COM\n  found virus " + virus_name(repaired.row) +
                                   "\n  repaired, infections removed: 1\n  found Game (YARA)\n"
                                   "  not repaired: another engine's find\n"))
      << report;
  EXPECT_TRUE(contains(report, "Infected: C:\\PLANT.COM\n  found Planted (YARA)\n"
                               "  not repaired: another engine's find\n"))
      << report;

  // A run whose only finds are a rule's ends as one that found a virus, as a
  // batch run does by default; a rule's find is also a batch line.
  EXPECT_TRUE(of_kind(records({"--yara", yara, "--found-status", "C:\\"}, 3), "infected_file").empty());
  // game.com was repaired by the run before and no longer matches, so plant.com is the one find
  // left. The helper adds --no-found-status here, which turns the status into 0.
  EXPECT_EQ(of_kind(records({"--yara", yara, "C:\\"}, 0), "engine_find").size(), 1u);
  // Run without the helper, so neither --json nor a status option is given and the default status
  // and the tab-separated lines show.
  const BatchRun told = batch({"--yara", yara, "C:\\"});
  EXPECT_EQ(told.status(), 3) << told.err();
  EXPECT_TRUE(contains(told.process.out, "found\tPlanted (YARA)\tfile\t" +
                                             std::filesystem::canonical(c_drive.path("plant.com")).string() + "\n"))
      << told.process.out;
}

TEST_F(EnginesTest, TheSummaryCountsOtherEnginesFindsAndListsThemAfterTheTables) {
  c_drive.write("sample.com", infected_com(SAMPLE_ROW));
  c_drive.write("plant.com", planted_file(3000, 1000));
  c_drive.write("again.com", planted_file(2000, 100));
  const BatchRun shown = batch({"--yara", rules("planted.yar", PLANTED_RULE), "C:\\", "-s"});
  ASSERT_EQ(shown.status(), 3) << shown.err();
  const std::string summary = shown.screen_with("Viruses found");
  EXPECT_TRUE(contains(summary, "Other engines' finds             2")) << summary;
  const size_t table_hit = summary.find(virus_name(SAMPLE_ROW) + ": 1");
  const size_t rule_hit = summary.find("Planted (YARA): 2");
  // find() returns npos, the largest size_t, for a missing text. Without these checks a missing
  // rule line would pass the comparison below.
  ASSERT_NE(table_hit, std::string::npos) << summary;
  ASSERT_NE(rule_hit, std::string::npos) << summary;
  EXPECT_LT(table_hit, rule_hit);

  const BatchRun without = batch({"C:\\", "-s"});
  EXPECT_FALSE(contains(without.screen_with("Viruses found"), "Other engines")) << "a run without engines as ever";
}

TEST_F(EnginesTest, WhatAnEngineCannotTakeIsNotExaminedAndSaysSo) {
  // A limit of 1024 bytes lets the 600 bytes of small.com through and stops the 4000 of large.com.
  // Both files hold the signature's text, so size alone decides which one is found.
  const ClamdDaemon daemon({{body_signature("Test.Planted-1", bytes_of(PLANTED))}, {}}, {"StreamMaxLength 1K"});
  ASSERT_TRUE(daemon.ready());
  c_drive.write("small.com", planted_file(600, 100));
  c_drive.write("large.com", planted_file(4000, 100));
  const auto lines = records({"--clamd", daemon.socket(), "--report", work.file("r.txt"), "C:\\", "-w"});
  const auto finds = of_kind(lines, "engine_find");
  ASSERT_EQ(finds.size(), 1u) << run.process.out;
  EXPECT_EQ(finds[0]["dos_path"], "C:\\SMALL.COM");
  std::vector<json> over_limit;
  for (const auto& record : of_kind(lines, "not_examined")) {
    // Other reasons for not examining something are passed over; only the engine's limit is
    // counted.
    if (record["reason"] == "engine_limit") over_limit.push_back(record);
  }
  ASSERT_EQ(over_limit.size(), 2u) << run.process.out;
  EXPECT_EQ(over_limit[0]["what"], "memory") << "a megabyte is more than this clamd takes";
  EXPECT_EQ(over_limit[1]["what"], "file");
  EXPECT_EQ(over_limit[1]["dos_path"], "C:\\LARGE.COM");
  EXPECT_EQ(over_limit[1]["engine"], "clamd");
  EXPECT_TRUE(contains(over_limit[1]["detail"].get<std::string>(), "size limit exceeded")) << over_limit[1];
  const std::string report = without_carriage_returns(text_file(work.file("r.txt")));
  EXPECT_TRUE(contains(report, "Memory not examined by clamd\n")) << report;
  EXPECT_TRUE(contains(report, "Not examined by clamd: C:\\LARGE.COM\n")) << report;
}

// Each case fails in its own way: a rule that does not compile, a missing rule file, a database
// folder with nothing in it and a socket nobody listens on. All must end with status 2 and one
// line that names the option and its value.
TEST_F(EnginesTest, AnEngineThatCannotBeUsedEndsTheRunBeforeAnythingIsScanned) {
  // An infected file is there to be found, so a run that went on to scan would have something to
  // report.
  c_drive.write("sample.com", infected_com(SAMPLE_ROW));
  std::filesystem::create_directories(work.file("empty-db"));
  struct Case {
    std::vector<std::string> options;
    std::string says;
  };
  const Case cases[] = {
      {{"--yara", rules("bad.yar", "rule Bad { condition: }")}, "--yara " + work.file("bad.yar") + ": line 1: "},
      {{"--yara", work.file("none.yar")}, "--yara " + work.file("none.yar") + ": the file cannot be read"},
      {{"--clamav=" + work.file("empty-db")}, "--clamav " + work.file("empty-db") + ": the database does not load"},
      {{"--clamd", work.file("none.sock")}, "--clamd " + work.file("none.sock") + ": clamd does not answer"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.options;
    // Records and a report are both asked for, so their absence afterwards shows that the run
    // ended before either was created.
    arguments.insert(arguments.end(), {"--json", work.file("records.jsonl"), "--report", work.file("r.txt"), "C:\\", "-w"});
    const BatchRun refused = batch(arguments);
    EXPECT_EQ(refused.status(), 2) << c.says;
    // Only the start of the line is compared, which leaves the engine's own wording after it open.
    EXPECT_TRUE(refused.err().starts_with("retroscan: " + c.says)) << refused.err();
    EXPECT_EQ(occurrences(refused.err(), "\n"), 1u) << refused.err();
    EXPECT_TRUE(refused.screens.empty()) << "no screen was drawn";
    EXPECT_FALSE(std::filesystem::exists(work.file("records.jsonl")));
    EXPECT_FALSE(std::filesystem::exists(work.file("r.txt")));
  }
}

}  // namespace
}  // namespace rs::test
