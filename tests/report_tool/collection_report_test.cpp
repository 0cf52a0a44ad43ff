// A report of a collection made from real runs of the scanner, side by side:
// a folder with archives, a floppy and a hard disk inside them, a mounted
// floppy repaired with its originals kept, a partition of a hard-disk image,
// a memory dump, and a folder listed file by file with YARA rules beside the
// tables, holding an old archive, a floppy kept as ImageDisk and an archive
// cut short. The page is opened in headless Chromium, the CSV files are read
// back with Python's csv module, the SARIF log is checked against what the
// schema and the records ask of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "disk/boot_viruses.h"
#include "e2e/e2e_fixture.h"
#include "report_tool/report_fixture.h"
#include "report_tool/sarif_checks.h"
#include "support/container_samples.h"
#include "support/image_forms.h"
#include "support/memory_builder.h"
#include "support/old_archives.h"
#include "support/repair_cases.h"

namespace rs::test {
namespace {

using nlohmann::json;

constexpr uint64_t FLOPPY_BOOT_OFFSET = 218;  // where row 2 of the boot-virus table looks
constexpr int REPAIRED_ROW_CASE = 64;
constexpr uint64_t SECOND_PARTITION = 34816;  // the first sector of partition 2 of the walked image
constexpr int BOMB_KERNELS = 32;  // ZIPs of 4 GB of zeros each, more than an archive may expand to
const std::string PLANTED = "RETROSCAN-PLANTED-FOR-RULES";
const std::string PLANTED_RULE = "rule Planted : planted {\n  strings:\n    $p = \"" + PLANTED +
                                 "\"\n  condition:\n    $p\n}\n";

// The scanner's runs and the report made of their records, once for all the
// tests of this file.
struct Collection {
  HostTree folder;  // drive C: of the first run
  HostTree empty;   // drive C: of the memory run
  HostTree listed;  // drive C: of the listing run
  TempDir work;     // images, dumps, records and the report, outside every drive
  std::vector<json> records;  // every record of every run, in the order the report reads them
  ProcessResult report;

  std::string out(const std::string& name) const { return work.file("out/" + name); }
  std::string page() const { return work.file("report.html"); }
  std::string csv() const { return work.file("csv"); }
  std::string sarif() const { return work.file("report.sarif"); }
  std::string real(const std::string& path) const { return std::filesystem::canonical(path).string(); }

  // A run whose finds keep status 0, or, with `status`, one that ends with
  // the statuses of batch runs.
  void scan(const std::string& name, const std::string& drive, const std::vector<std::string>& arguments,
            int status = 0) {
    std::vector<std::string> command = {retroscan_binary(), "--batch", "--json", out(name)};
    if (status == 0) command.push_back("--no-found-status");
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProcessResult run = run_process(command, {drive, {}});
    if (run.status != status) ADD_FAILURE() << name << ": status " << run.status << ": " << run.err;
  }

  // The first run's folder: a file behind a long host name, one with a name
  // that is markup, a ZIP holding a folder, a floppy image with an infected
  // boot sector and an encrypted member, a damaged ZIP, a file too large to
  // load, and a hard-disk image with an infected partition sector and boot
  // sector of its second partition.
  void lay_out_folder() {
    folder.folder("games");
    folder.write("games/Long Name.com", infected_com(40));
    folder.write("<img src=x onerror=alert(1)>.com", infected_com(24));
    folder.write("big.com", std::vector<uint8_t>(655360, 0x90));

    const TempDir staging;
    std::filesystem::create_directories(staging.file("sub"));
    write_file(staging.file("sub/a.com"), infected_com(40));
    run_tool("mkfs.fat -C " + shell_quoted(staging.file("disk.img")) + " 1440 >/dev/null");
    tool_put(staging, ToolImage{staging.file("disk.img")}, "TETRIS.COM", infected_com(5));
    const auto& boot_virus = boot_virus_table[2];
    write_bytes_at(staging.file("disk.img"), boot_virus.offset,
                   {boot_virus.signature.begin(), boot_virus.signature.end()});
    write_file(staging.file("secret.com"), infected_com(24));
    run_tool("cd " + shell_quoted(staging.path()) + " && zip -q -r " + shell_quoted(folder.path("games.zip")) +
             " sub disk.img && zip -q -P secret " + shell_quoted(folder.path("games.zip")) + " secret.com");
    auto damaged = stored_zip({{"X.COM", infected_com(40)}});
    damaged.resize(damaged.size() / 2);
    folder.write("cut.zip", damaged);

    const PartitionedImage disk =
        make_partitioned_image(work, "walked.img", 40, {"start=2048, size=32768, type=6", "start=34816, type=6"});
    tool_put(work, disk.volume(1), "A.COM", infected_com(40));
    const auto& partition_virus = boot_virus_table[1];
    write_bytes_at(disk.path, partition_virus.offset,
                   {partition_virus.signature.begin(), partition_virus.signature.end()});
    const auto& boot_virus_4 = boot_virus_table[4];
    write_bytes_at(disk.path, disk.partitions[1].start * 512 + boot_virus_4.offset,
                   {boot_virus_4.signature.begin(), boot_virus_4.signature.end()});
    folder.folder("disks");
    std::filesystem::copy_file(disk.path, folder.path("disks/hd.img"));
  }

  // A floppy with an infected program that -r repairs, its original kept.
  std::string repaired_floppy() {
    const ToolImage floppy = make_fat_image(work, "floppy.img", 1440);
    tool_put(work, floppy, "GAME.COM", infect(repair_case("R55_row64")).file);
    tool_put(work, floppy, "OTHER.TXT", {'t', 'e', 'x', 't'});
    const auto& boot_virus = boot_virus_table[2];
    write_bytes_at(floppy.path, FLOPPY_BOOT_OFFSET, {boot_virus.signature.begin(), boot_virus.signature.end()});
    return floppy.path;
  }

  std::string hard_disk() {
    const PartitionedImage disk =
        make_partitioned_image(work, "hd.img", 40, {"start=2048, size=32768, type=6", "start=34816, type=6"});
    tool_put(work, disk.volume(1), "GAME1.COM", infected_com(5));
    return disk.path;
  }

  // A DOS of 640 KiB with resident viruses at the top of memory and in its
  // chain of blocks.
  std::string memory_dump() {
    ScriptKeys no_keys;
    StringPrinter no_printer;
    Pc machine(no_keys, no_printer);
    MemoryBuilder memory(machine);
    memory.kilobytes(640).list_of_lists({0x0100, 0x0026}, 0x0700);
    memory.chain(0x0700, {{8, 0x00FF}, {0x0801, 0x00A0}, {0x08A2, 0x0FFF}, {0, 0x2000}, {0x38A3, 0x675D}});
    memory.plant(0, 0x1234).plant(3, 0x9880).plant(22, 0x38A2);
    const std::string dump = work.file("dump.bin");
    write_file(dump, memory_snapshot(machine.memory));
    return dump;
  }

  // The listing run's folder: an ARJ archive of inert programs, a floppy
  // kept as ImageDisk with an infected program and boot sector, a small ZIP
  // of ZIPs that expands past its limit, and files a YARA rule matches,
  // loose and in a ZIP.
  void lay_out_listed() {
    const TempDir staging;
    const InertFiles inert = plant_inert_files(staging.path());
    for (const OldArchiveSample& sample : old_archive_samples()) {
      if (sample.host_name != "OLD1.ARJ") continue;
      sample.make(staging.path(), inert.names(), listed.path("games.arj"));
    }
    const std::string floppy = make_sample_floppy(work, "sample.img");
    write_bytes_at(floppy, boot_virus_table[2].offset,
                   {boot_virus_table[2].signature.begin(), boot_virus_table[2].signature.end()});
    std::filesystem::copy_file(dsktrans_copy(work, floppy, "imd", "DISK.IMD"), listed.path("disk.imd"));

    const std::vector<uint8_t> kernel = zero_bomb_zip(4'000'000'000u);
    std::string names;
    for (int i = 1; i <= BOMB_KERNELS; ++i) {
      write_file(staging.file("k" + std::to_string(i) + ".zip"), kernel);
      names += " k" + std::to_string(i) + ".zip";
    }
    run_tool("cd " + shell_quoted(staging.path()) + " && zip -q -9 " + shell_quoted(listed.path("bomb.zip")) + names);

    std::vector<uint8_t> planted(600, 0x90);
    std::copy(PLANTED.begin(), PLANTED.end(), planted.begin() + 100);
    listed.write("plant.com", planted);
    write_file(staging.file("seed.com"), planted);
    run_tool("cd " + shell_quoted(staging.path()) + " && zip -q " + shell_quoted(listed.path("plants.zip")) +
             " seed.com");
    write_file(rules(), std::vector<uint8_t>(PLANTED_RULE.begin(), PLANTED_RULE.end()));
  }
  std::string rules() const { return work.file("planted.yar"); }

  void read_records() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(work.file("out"))) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file);
      for (std::string line; std::getline(in, line);) records.push_back(json::parse(line));
    }
  }

  Collection() {
    std::filesystem::create_directories(work.file("out"));
    lay_out_folder();
    scan("a-folder.jsonl", folder.root(), {"C:\\", "-a"});
    scan("b-floppy.jsonl", work.path(),
         {"--drive", "A:=" + repaired_floppy(), "--backup", work.file("kept"), "A:", "-a", "-r"});
    scan("c-hard-disk.jsonl", work.path(), {"--drive", "C:=" + hard_disk(), "C:\\", "-a"});
    scan("d-memory.jsonl", empty.root(), {"--memory", memory_dump(), "C:\\"});
    lay_out_listed();
    scan("e-listed.jsonl", listed.root(), {"--yara", rules(), "--list", "C:\\", "-a"}, 3);
    read_records();
    report = report_tool({work.file("out"), "--html", page(), "--csv", csv(), "--sarif", sarif(), "--summary"});
  }

  std::vector<json> of_kind(std::initializer_list<const char*> kinds) const {
    std::vector<json> found;
    for (const json& record : records) {
      if (std::find(kinds.begin(), kinds.end(), record["record"].get<std::string>()) != kinds.end()) {
        found.push_back(record);
      }
    }
    return found;
  }
  std::vector<json> finds() const { return of_kind({"infected_file", "boot_sector", "engine_find", "resident"}); }
  // The records of one run, by its file.
  std::vector<json> run_records(const std::string& name) const {
    std::vector<json> found;
    std::ifstream in(out(name));
    for (std::string line; std::getline(in, line);) found.push_back(json::parse(line));
    return found;
  }
};

class CollectionReportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { collection = std::make_unique<Collection>(); }
  static void TearDownTestSuite() { collection.reset(); }

  static const Collection& c() { return *collection; }
  static const json& csv() {
    static const json tables = csv_read_back(collection->csv());
    return tables;
  }
  static TableRows csv_rows(const std::string& file) {
    TableRows rows = table_rows(csv()[file]);
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
  }
  // The row of a CSV table whose column holds this text.
  static std::vector<std::string> row_with(const std::string& file, size_t column, const std::string& text) {
    for (const auto& row : csv_rows(file)) {
      if (row[column] == text) return row;
    }
    ADD_FAILURE() << "no row of " << file << " holds " << text;
    return {};
  }

  static inline std::unique_ptr<Collection> collection;
};

enum Finds { RUN, FOUND_IN, HOST_FILE, PARTITION, INSIDE, DOS_PATH, VIRUS, ENGINE, DONE, WHY, KEPT };
enum Containers {
  C_RUN, CONTAINER, C_PARTITION, C_INSIDE, FORMAT, READ, MEMBERS, EXAMINED, INFECTED, BOOT, ENGINE_FINDS,
  NOT_EXAMINED, WHY_NOT
};
enum Runs { R_RUN, INPUT, STARTED, VERSION, STATUS, ENDED, DRIVES, DOS_WORDS, MEMORY };

TEST_F(CollectionReportTest, TheReportIsMadeOfEveryRunAndItsSummaryToldOnStandardOutput) {
  EXPECT_EQ(c().report.status, 0) << c().report.err;
  EXPECT_EQ(c().report.err, "");
  const size_t infected = c().of_kind({"infected_file"}).size();
  EXPECT_TRUE(contains(c().report.out, "Runs                      5 (status 0: 4, status 3: 1)\n")) << c().report.out;
  EXPECT_TRUE(contains(c().report.out, "Infected files            " + std::to_string(infected) + "\n"));
  EXPECT_TRUE(contains(c().report.out, "Resident viruses          3\n"));
  EXPECT_TRUE(contains(c().report.out, "Engine finds              2\n")) << c().report.out;
  EXPECT_TRUE(contains(c().report.out, "  encrypted               1\n")) << c().report.out;
  EXPECT_TRUE(contains(c().report.out, "  cut_short               ")) << c().report.out;
  const TableRows runs = csv_rows("runs.csv");
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0][INPUT], c().out("a-folder.jsonl") + ":1");
  EXPECT_EQ(runs[1][DRIVES], "A: " + c().real(c().work.file("floppy.img")) + "; C: " + c().real(c().work.path()));
  EXPECT_EQ(runs[3][MEMORY], c().real(c().work.file("dump.bin")));
  EXPECT_EQ(runs[4][STATUS], "3");
  EXPECT_EQ(runs[4][ENDED], "something found");
  EXPECT_EQ(runs[4][MEMORY + 1], "YARA");
}

// One row a find, in the order of the records, each with the host file and
// the path inside it; every field of the table from the record itself.
TEST_F(CollectionReportTest, InfectedTableListsEveryFindWithItsRealPlace) {
  const TableRows rows = csv_rows("infected.csv");
  const std::vector<json> finds = c().finds();
  ASSERT_EQ(rows.size(), finds.size());
  for (size_t i = 0; i < finds.size(); ++i) {
    const json& find = finds[i];
    SCOPED_TRACE(find.dump());
    if (find["record"] == "resident") {
      EXPECT_EQ(rows[i][FOUND_IN], "memory");
      EXPECT_EQ(rows[i][INSIDE], "segment " + find["segment"].get<std::string>());
      continue;
    }
    const std::string host = find.value("host_path", json()).is_string() ? find["host_path"] : find["image"];
    EXPECT_EQ(rows[i][HOST_FILE], host);
    if (find["record"] == "engine_find") {
      EXPECT_EQ(rows[i][VIRUS], find["rule"].get<std::string>() + " (YARA)");
      EXPECT_EQ(rows[i][ENGINE], "YARA");
    } else {
      EXPECT_EQ(rows[i][VIRUS], find["virus"]);
    }
    if (find.contains("dos_path")) {
      EXPECT_EQ(rows[i][DOS_PATH], find["dos_path"]);
    }
  }

  const std::string long_name = c().real(c().folder.path("games/Long Name.com"));
  EXPECT_EQ(row_with("infected.csv", HOST_FILE, long_name)[DOS_PATH], "C:\\GAMES\\LONGNA~1.COM");
  // Inside containers, the names the archive and the image hold.
  const auto member = row_with("infected.csv", INSIDE, "disk.img/TETRIS.COM");
  EXPECT_EQ(member[HOST_FILE], c().real(c().folder.path("games.zip")));
  EXPECT_EQ(member[DOS_PATH], "C:\\GAMES.ZIP\\DISK.IMG\\TETRIS.COM");
  EXPECT_EQ(row_with("infected.csv", INSIDE, "PART1/A.COM")[HOST_FILE], c().real(c().folder.path("disks/hd.img")));
  EXPECT_EQ(row_with("infected.csv", PARTITION, "PART2")[FOUND_IN], "boot sector");
  EXPECT_EQ(row_with("infected.csv", INSIDE, "GAME1.COM")[PARTITION], "1");

  const auto repaired = row_with("infected.csv", DOS_PATH, "A:\\GAME.COM");
  EXPECT_EQ(repaired[VIRUS], virus_name(REPAIRED_ROW_CASE));
  EXPECT_EQ(repaired[DONE], "repaired");
  ASSERT_FALSE(repaired[KEPT].empty());
  EXPECT_EQ(read_file(repaired[KEPT]), infect(repair_case("R55_row64")).file) << "the original is where the row says";

  // The listing run: a member of the old archive, the floppy kept as
  // ImageDisk, the rule's finds loose and in a ZIP.
  const std::string arj = c().real(c().listed.path("games.arj"));
  EXPECT_EQ(row_with("infected.csv", DOS_PATH, "C:\\GAMES.ARJ\\INFECTED.EXE")[HOST_FILE], arj);
  const auto imd_boot = row_with("infected.csv", HOST_FILE, c().real(c().listed.path("disk.imd")));
  EXPECT_EQ(imd_boot[FOUND_IN], "boot sector");
  EXPECT_EQ(row_with("infected.csv", INSIDE, "seed.com")[VIRUS], "Planted (YARA)");
  EXPECT_EQ(row_with("infected.csv", DOS_PATH, "C:\\PLANT.COM")[ENGINE], "YARA");

  const auto memory = row_with("infected.csv", INSIDE, "segment 9880");
  EXPECT_EQ(memory[HOST_FILE], c().real(c().work.file("dump.bin")));
  EXPECT_EQ(memory[VIRUS], "resident virus, entry 3");
  EXPECT_EQ(memory[DONE], "neutralised");
}

// A row for each container record, with the counts the walk gave it, and
// one for each drive over an image, with the counts of its summaries.
TEST_F(CollectionReportTest, ContainersTableHasTheCountsOfTheContainerRecords) {
  const TableRows rows = csv_rows("containers.csv");
  const auto find = [&](const std::string& run, const std::string& container, const std::string& inside) {
    for (const auto& row : rows) {
      if (row[C_RUN] == run && row[CONTAINER] == container && row[C_INSIDE] == inside) return row;
    }
    ADD_FAILURE() << "no container row for " << container << " " << inside;
    return std::vector<std::string>(13);
  };
  const char* const files[] = {"a-folder.jsonl", "b-floppy.jsonl", "c-hard-disk.jsonl", "d-memory.jsonl",
                               "e-listed.jsonl"};
  size_t records = 0;
  for (size_t run = 0; run < std::size(files); ++run) {
    for (const json& record : c().run_records(files[run])) {
      if (record["record"] != "container") continue;
      ++records;
      SCOPED_TRACE(record.dump());
      std::string inside;
      for (const auto& name : record.value("names", json::array())) inside += (inside.empty() ? "" : "/") + name.get<std::string>();
      const auto row = find(std::to_string(run + 1), record["host_path"], inside);
      EXPECT_EQ(row[FORMAT], record["format"].is_string() ? record["format"].get<std::string>() : "");
      EXPECT_EQ(row[READ], record["read"]);
      EXPECT_EQ(row[MEMBERS], std::to_string(record["members"].get<int>()));
      EXPECT_EQ(row[EXAMINED], std::to_string(record["examined"].get<int>()));
      EXPECT_EQ(row[INFECTED], std::to_string(record["infected"].get<int>()));
      EXPECT_EQ(row[BOOT], std::to_string(record["boot_sectors"].get<int>()));
      EXPECT_EQ(row[ENGINE_FINDS], std::to_string(record.value("engine_finds", 0)));
      int not_examined = 0;
      for (const auto& [reason, count] : record["not_examined"].items()) not_examined += count.get<int>();
      EXPECT_EQ(row[NOT_EXAMINED], std::to_string(not_examined));
    }
  }
  EXPECT_EQ(rows.size(), records + 2) << "and the mounted floppy and partition";

  const std::string zip = c().real(c().folder.path("games.zip"));
  const auto games = find("1", zip, "");
  EXPECT_EQ(games[FORMAT], "ZIP");
  EXPECT_EQ(games[INFECTED], "2");
  EXPECT_EQ(games[BOOT], "1");
  EXPECT_EQ(games[WHY_NOT], "encrypted 1") << "the image in it is walked, not left out as too large";
  EXPECT_EQ(games[MEMBERS], "4") << "sub/a.com, disk.img and its file, secret.com";
  EXPECT_EQ(find("1", zip, "disk.img")[BOOT], "1");
  EXPECT_EQ(find("1", c().real(c().folder.path("cut.zip")), "")[READ], "damaged");
  const auto walked = find("1", c().real(c().folder.path("disks/hd.img")), "");
  EXPECT_EQ(walked[INFECTED], "1");
  EXPECT_EQ(walked[BOOT], "2");

  const auto floppy = find("2", c().real(c().work.file("floppy.img")), "");
  EXPECT_EQ(floppy[FORMAT], "disk image");
  EXPECT_EQ(floppy[MEMBERS], "2");
  EXPECT_EQ(floppy[EXAMINED], "2");
  EXPECT_EQ(floppy[INFECTED], "1");
  EXPECT_EQ(floppy[BOOT], "1");
  const auto partition = find("3", c().real(c().work.file("hd.img")), "");
  EXPECT_EQ(partition[C_PARTITION], "1");
  EXPECT_EQ(partition[INFECTED], "1");

  EXPECT_EQ(find("5", c().real(c().listed.path("games.arj")), "")[FORMAT], "ARJ");
  const auto imd = find("5", c().real(c().listed.path("disk.imd")), "");
  EXPECT_EQ(imd[FORMAT], "ImageDisk");
  EXPECT_EQ(imd[BOOT], "1");
  EXPECT_EQ(imd[INFECTED], "1");
  EXPECT_EQ(find("5", c().real(c().listed.path("bomb.zip")), "")[WHY_NOT].substr(0, 9), "cut_short");
  EXPECT_EQ(find("5", c().real(c().listed.path("plants.zip")), "")[ENGINE_FINDS], "1");
}

TEST_F(CollectionReportTest, NotExaminedTableHasARowForEachRecord) {
  const TableRows rows = csv_rows("not_examined.csv");
  const std::vector<json> records = c().of_kind({"not_examined"});
  ASSERT_EQ(rows.size(), records.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][1], records[i]["what"]);
    EXPECT_EQ(rows[i][2], records[i]["reason"]);
    EXPECT_EQ(rows[i][6], records[i]["dos_path"]);
  }
  EXPECT_EQ(row_with("not_examined.csv", 6, "C:\\BOMB.ZIP\\K" + std::to_string(BOMB_KERNELS) + ".ZIP")[2], "cut_short");
}

// The results match the finds one for one, run by run; each is placed in
// nested artifacts down to the member or the sector.
TEST_F(CollectionReportTest, SarifHasAResultForEachFindInNestedArtifacts) {
  const json log = json::parse(text_file(c().sarif()), nullptr, false);
  ASSERT_FALSE(log.is_discarded());
  const std::vector<std::string> problems = sarif_problems(log);
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
  ASSERT_EQ(log["runs"].size(), 5u);

  std::vector<json> results;
  for (const json& run : log["runs"]) {
    for (const json& result : run["results"]) results.push_back(result);
  }
  const std::vector<json> finds = c().finds();
  ASSERT_EQ(results.size(), finds.size());
  for (size_t i = 0; i < finds.size(); ++i) {
    if (finds[i].contains("row") && finds[i]["record"] == "infected_file") {
      EXPECT_EQ(results[i]["ruleId"], "file-virus/" + std::to_string(finds[i]["row"].get<int>()));
    }
    if (finds[i]["record"] == "engine_find") {
      EXPECT_EQ(results[i]["ruleId"], "YARA/default/Planted");
    }
    if (finds[i].contains("dos_path")) {
      EXPECT_EQ(results[i]["properties"]["dosPath"], finds[i]["dos_path"]);
    }
  }

  const json& folder_run = log["runs"][0];
  const auto chain = [&](const json& result) {
    std::vector<std::string> uris;
    const json& artifacts = folder_run["artifacts"];
    for (int at = result["locations"][0]["physicalLocation"]["artifactLocation"]["index"]; at >= 0;
         at = artifacts[static_cast<size_t>(at)].value("parentIndex", -1)) {
      uris.insert(uris.begin(), artifacts[static_cast<size_t>(at)]["location"]["uri"].get<std::string>());
    }
    return uris;
  };
  const auto result_for = [&](const std::string& dos_path) {
    for (const json& result : folder_run["results"]) {
      if (result["properties"]["dosPath"] == dos_path) return result;
    }
    ADD_FAILURE() << "no result for " << dos_path;
    return json();
  };
  const std::string zip_uri = "file://" + c().real(c().folder.path("games.zip"));
  EXPECT_EQ(chain(result_for("C:\\GAMES.ZIP\\DISK.IMG\\TETRIS.COM")),
            (std::vector<std::string>{zip_uri, "disk.img", "TETRIS.COM"}));
  const json boot = result_for("C:\\DISKS\\HD.IMG\\PART2");
  EXPECT_EQ(chain(boot), (std::vector<std::string>{"file://" + c().real(c().folder.path("disks/hd.img")), "PART2"}));
  EXPECT_EQ(boot["locations"][0]["physicalLocation"]["region"], json({{"byteOffset", 0}, {"byteLength", 512}}));
  const int part2 = boot["locations"][0]["physicalLocation"]["artifactLocation"]["index"];
  EXPECT_EQ(folder_run["artifacts"][static_cast<size_t>(part2)]["offset"], SECOND_PARTITION * 512)
      << "the partition lies at its byte in the image";
  EXPECT_EQ(boot["ruleId"], "boot-virus/4");
  EXPECT_EQ(result_for("C:\\DISKS\\HD.IMG")["locations"][0]["physicalLocation"]["region"]["byteOffset"], 0);

  const json& floppy_run = log["runs"][1];
  bool floppy_boot = false;
  for (const json& result : floppy_run["results"]) {
    if (result["ruleId"] != "boot-virus/2") continue;
    floppy_boot = true;
    const json& place = result["locations"][0]["physicalLocation"];
    EXPECT_EQ(place["artifactLocation"]["uri"], "file://" + c().real(c().work.file("floppy.img")));
    EXPECT_EQ(place["region"], json({{"byteOffset", 0}, {"byteLength", 512}}));
  }
  EXPECT_TRUE(floppy_boot);

  const json& disk_run = log["runs"][2];
  const json& artifacts = disk_run["artifacts"];
  ASSERT_EQ(artifacts.size(), 3u);
  EXPECT_EQ(artifacts[1], json({{"location", {{"uri", "partition-1"}}}, {"parentIndex", 0}, {"offset", 2048 * 512}}));
  EXPECT_EQ(artifacts[2]["location"]["uri"], "GAME1.COM");

  const json& memory_run = log["runs"][3];
  ASSERT_EQ(memory_run["results"].size(), 3u);
  const json& top = memory_run["results"][1]["locations"][0]["physicalLocation"];
  EXPECT_EQ(top["address"]["absoluteAddress"], 0x9880 * 16);
  EXPECT_EQ(top["region"]["byteOffset"], 0x9880 * 16) << "a dump holds memory from address 0";
  EXPECT_EQ(memory_run["results"][1]["ruleId"], "resident-virus/3");

  // A rule of another engine, and a boot sector of an image that holds no
  // sector where it lies.
  const json& listed_run = log["runs"][4];
  bool rule_told = false;
  for (const json& rule : listed_run["tool"]["driver"]["rules"]) {
    if (rule["id"] != "YARA/default/Planted") continue;
    rule_told = true;
    EXPECT_EQ(rule["properties"]["engine"], "YARA");
  }
  EXPECT_TRUE(rule_told);
  bool imd_boot = false;
  for (const json& result : listed_run["results"]) {
    if (result["ruleId"] != "boot-virus/2") continue;
    imd_boot = true;
    const json& place = result["locations"][0]["physicalLocation"];
    EXPECT_EQ(place["artifactLocation"]["uri"], "file://" + c().real(c().listed.path("disk.imd")));
    EXPECT_FALSE(place.contains("region")) << result.dump();
  }
  EXPECT_TRUE(imd_boot);
}

// The page in a real browser: it asks for nothing outside itself, raises no
// error, shows the same rows as the CSV files, sorts and filters them; a
// name that is markup is shown as text.
TEST_F(CollectionReportTest, PageInChromiumShowsTheTablesAndSortsAndFiltersThem) {
  const json page = drive_page(c().page(), {
      "__t.headers('infected')",
      "__t.rows('infected')",
      "__t.rows('containers')",
      "__t.shown('infected')",
      "__t.sort('infected', 'Virus')",
      "__t.rows('infected').map((r) => r[6])",
      "__t.sort('infected', 'Virus')",
      "__t.rows('infected').map((r) => r[6])",
      "__t.filter('infected', 'games.zip TETRIS')",
      "__t.rows('infected')",
      "__t.shown('infected')",
      "__t.filter('infected', 'nothing-holds-this')",
      "__t.rows('infected')",
      "__t.count('tbody img') + document.querySelectorAll('script').length",
      "document.querySelectorAll('svg.chart rect').length",
  });
  ASSERT_TRUE(page.contains("results")) << page.dump();
  EXPECT_EQ(page["errors"], json::array());
  EXPECT_EQ(page["requests"], json::array());
  const json& results = page["results"];
  EXPECT_EQ(results[0], csv()["infected.csv"][0]);
  const TableRows shown = table_rows(results[1]);
  EXPECT_EQ(shown, csv_rows("infected.csv"));
  EXPECT_EQ(table_rows(results[2]), csv_rows("containers.csv"));
  EXPECT_EQ(results[3], std::to_string(shown.size()) + " rows");

  std::vector<std::string> viruses;
  for (const auto& row : shown) viruses.push_back(row[VIRUS]);
  std::vector<std::string> by_name = viruses;
  std::stable_sort(by_name.begin(), by_name.end(), [](std::string a, std::string b) {
    std::transform(a.begin(), a.end(), a.begin(), ::tolower);
    std::transform(b.begin(), b.end(), b.begin(), ::tolower);
    return a < b;
  });
  EXPECT_EQ(results[4], "ascending");
  EXPECT_EQ(results[5], by_name);
  EXPECT_EQ(results[6], "descending");
  std::reverse(by_name.begin(), by_name.end());
  EXPECT_EQ(results[7].get<std::vector<std::string>>().front(), by_name.front());

  ASSERT_EQ(results[9].size(), 1u);
  EXPECT_EQ(results[9][0][DOS_PATH], "C:\\GAMES.ZIP\\DISK.IMG\\TETRIS.COM");
  EXPECT_EQ(results[10], "1 of " + std::to_string(shown.size()) + " rows");
  EXPECT_EQ(results[12], json({{"No row holds every word of the filter."}}));
  EXPECT_EQ(results[13], 2) << "no element from a name: only the page's own two scripts";
  EXPECT_GE(results[14], 3);

  bool markup_shown = false;
  for (const auto& row : shown) markup_shown |= contains(row[HOST_FILE], "/<img src=x onerror=alert(1)>.com");
  EXPECT_TRUE(markup_shown);
}

// Printed, the page shows its tables without the buttons and boxes that
// work them, and its header without the screen's colours.
TEST_F(CollectionReportTest, PrintedPageLeavesOutTheControls) {
  const std::string shown = "(s) => getComputedStyle(document.querySelector(s)).display";
  const json page = drive_page(c().page(), {
      "(" + shown + ")('#infected input.filter')",
      json({{"media", "print"}}),
      "(" + shown + ")('#infected input.filter')",
      "(" + shown + ")('#infected button.next')",
      "(" + shown + ")('#infected table')",
      "getComputedStyle(document.querySelector('header')).backgroundColor",
      "__t.rows('infected').length",
  });
  ASSERT_TRUE(page.contains("results")) << page.dump();
  const json& r = page["results"];
  EXPECT_EQ(r[0], "inline-block");
  EXPECT_EQ(r[2], "none");
  EXPECT_EQ(r[3], "none");
  EXPECT_EQ(r[4], "table");
  EXPECT_EQ(r[5], "rgba(0, 0, 0, 0)");
  EXPECT_EQ(r[6], csv_rows("infected.csv").size());
}

// The picture of the page the README shows, kept in the build folder.
TEST_F(CollectionReportTest, ChromiumTakesAScreenshotOfThePage) {
  std::filesystem::create_directories(REPORT_TOOL_ARTIFACTS);
  const std::string picture = std::string(REPORT_TOOL_ARTIFACTS) + "/report-page.png";
  std::filesystem::remove(picture);
  const TempDir profile;
  std::vector<std::string> command = {"chromium", "--headless", "--disable-gpu", "--no-first-run",
                                      "--disable-background-networking", "--disable-component-update",
                                      "--disable-sync", "--hide-scrollbars", "--user-data-dir=" + profile.path(),
                                      "--window-size=1200,1900", "--screenshot=" + picture};
  if (geteuid() == 0) command.push_back("--no-sandbox");
  command.push_back("file://" + c().page());
  const ProcessResult shot = run_process(command);
  EXPECT_EQ(shot.status, 0) << shot.err;
  const std::vector<uint8_t> png = read_file(picture);
  ASSERT_GT(png.size(), 8u) << shot.err;
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
}

// Seeds of the record reader's fuzz target: the records of each run, and
// of three side by side, written when RETROSCAN_WRITE_SEEDS is set.
TEST_F(CollectionReportTest, FuzzSeeds) {
  if (!std::getenv("RETROSCAN_WRITE_SEEDS")) GTEST_SKIP() << "RETROSCAN_WRITE_SEEDS is not set";
  const auto corpus = std::filesystem::path(RETROSCAN_SOURCE_DIR) / "fuzz" / "corpus" / "report_records";
  std::string side_by_side;
  for (const char* run : {"a-folder", "b-floppy", "c-hard-disk", "d-memory", "e-listed"}) {
    const std::string records = text_file(c().out(std::string(run) + ".jsonl"));
    write_file((corpus / (std::string(run) + ".jsonl")).string(), std::vector<uint8_t>(records.begin(), records.end()));
    if (std::string_view(run) != "a-folder" && std::string_view(run) != "e-listed") side_by_side += records;
  }
  write_file((corpus / "runs-side-by-side.jsonl").string(),
             std::vector<uint8_t>(side_by_side.begin(), side_by_side.end()));
}

}  // namespace
}  // namespace rs::test
