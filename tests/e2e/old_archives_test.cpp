// The archives of the BBS years met by the real program: each kind found
// with the viruses its files have when loose, nothing in them written by a
// repair, a self-extractor checked as a program and walked as an archive,
// and what cannot be read told on every channel and in the records.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/container_samples.h"
#include "support/old_archives.h"
#include "support/old_zip_methods.h"
#include "support/repair_cases.h"
#include "support/unar_samples.h"

namespace rs::test {
namespace {

using nlohmann::json;

class OldArchivesTest : public EndToEndTest {
 protected:
  // The printer's result lines of a batch scan of one DOS word with -a -p.
  std::string printed_results(const std::string& word) {
    const std::string printed = printed_scan(word);
    return printed.substr(0, printed.find("\nScan summary"));
  }

  // The printer's lines of a batch scan of one DOS word with -a -p; finds
  // and what is left out keep the status 0.
  std::string printed_scan(const std::string& word, const std::vector<std::string>& more = {}) {
    std::filesystem::remove(printer_path());
    std::vector<std::string> arguments = {"--no-found-status", "--printer", printer_path(), word, "-a", "-p"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const BatchRun run = batch(arguments);
    EXPECT_EQ(run.status(), 0) << word << ": " << run.err();
    return std::filesystem::exists(printer_path()) ? printer_output() : std::string();
  }

  static std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  }

  static std::vector<OldArchiveSample> every_sample() {
    std::vector<OldArchiveSample> samples = old_archive_samples();
    samples.insert(samples.end(), self_extractor_samples().begin(), self_extractor_samples().end());
    return samples;
  }

  static std::string found(const std::string& path, int row) {
    return "Infected: " + path + "\n  found virus " + virus_name(row) + "\n";
  }
};

// Each kind (arj's methods 0 to 4, arc's stored, squeezed, crunched and
// squashed members, jlha's, PKZIP 1.x's, ZOO, LBR and the self-extractors)
// gives the result lines the loose files give, under the archive's path.
TEST_F(OldArchivesTest, EachKindIsFoundWithTheVirusesOfItsLooseFiles) {
  c_drive.folder("loose");
  const InertFiles inert = plant_inert_files(c_drive.path("loose"));
  const std::string loose = printed_results("C:\\LOOSE");
  for (const InertFiles::File& file : inert.files) {
    if (file.row >= 0) {
      ASSERT_TRUE(contains(loose, found("C:\\LOOSE\\" + file.name, file.row))) << loose;
    }
  }
  for (const OldArchiveSample& sample : every_sample()) {
    SCOPED_TRACE(sample.name);
    sample.make(c_drive.path("loose"), inert.names(), c_drive.path(sample.host_name));
    const std::string word = "C:\\" + sample.host_name;
    EXPECT_EQ(replaced(printed_results(word), word + "\\", "C:\\LOOSE\\"), loose);
    std::filesystem::remove(c_drive.path(sample.host_name));
  }
}

// With R nothing inside an old archive is written: every archive stays as it
// was, and the repairable file inside each is told it cannot be repaired
// there.
TEST_F(OldArchivesTest, RepairChangesNoArchiveByte) {
  const TempDir staging;
  const InertFiles inert = plant_inert_files(staging.path());
  const Infection repairable = infect(repair_case("R55_row64"));
  write_file(staging.file("FIX.COM"), repairable.file);
  std::vector<std::string> names = inert.names();
  names.push_back("FIX.COM");
  std::vector<std::pair<std::string, std::vector<uint8_t>>> archives;
  for (const OldArchiveSample& sample : every_sample()) {
    sample.make(staging.path(), names, c_drive.path(sample.host_name));
    archives.emplace_back(sample.host_name, c_drive.read(sample.host_name));
  }
  const std::string printed = printed_scan("C:\\", {"-r"});
  for (const auto& [name, bytes] : archives) {
    EXPECT_EQ(c_drive.read(name), bytes) << name;
    EXPECT_TRUE(contains(printed, found("C:\\" + name + "\\FIX.COM", repair_case("R55_row64").row) +
                                      "  cannot be repaired inside an archive\n"))
        << name << ": " << printed;
  }
  EXPECT_FALSE(contains(printed, "repaired, infections removed")) << printed;
}

// A self-extracting program that is itself infected is found as the program
// it is, and the archive behind it is walked as well.
TEST_F(OldArchivesTest, InfectedSelfExtractorIsFoundAndItsArchiveWalked) {
  const TempDir staging;
  const InertFiles inert = plant_inert_files(staging.path());
  make_zip_self_extractor(staging.path(), inert.names(), c_drive.path("SETUP.EXE"), infected_exe());
  const std::string printed = printed_scan("C:\\SETUP.EXE");
  EXPECT_TRUE(contains(printed, found("C:\\SETUP.EXE", infected_exe_row()))) << printed;
  for (const InertFiles::File& file : inert.files) {
    if (file.row >= 0) {
      EXPECT_TRUE(contains(printed, found("C:\\SETUP.EXE\\" + file.name, file.row))) << printed;
    }
  }
}

// A squeezed file is walked as the file it holds.
TEST_F(OldArchivesTest, SqueezedFileIsWalkedAsTheFileItHolds) {
  c_drive.write("GAME.CQM", squeezed_file("GAME.COM", infected_com(40)));
  const std::string printed = printed_scan("C:\\");
  EXPECT_TRUE(contains(printed, found("C:\\GAME.CQM\\GAME.COM", 40))) << printed;
}

// What is recognised and not read is never passed over without a word: an
// archive of a format not read, a member of a method not read, and a
// container deeper than the walk goes each have their result line, a
// not_examined record with the reason, and count in the summary.
TEST_F(OldArchivesTest, WhatIsNotReadIsToldOnEveryChannelAndCounted) {
  std::vector<uint8_t> squeeze_it = {'H', 'L', 'S', 'Q', 'Z', '1'};
  squeeze_it.resize(600, 0);
  c_drive.write("OLD.SQZ", squeeze_it);
  PackedZipMember odd = packed_member("ODD.COM", 0, infected_com(40));
  odd.method = 9;
  c_drive.write("ODD.ZIP", packed_zip({odd}));
  std::vector<uint8_t> nested = stored_zip({{"DEEP.COM", infected_com(5)}});
  for (int level = 5; level >= 1; --level) nested = stored_zip({{"N" + std::to_string(level) + ".ZIP", nested}});
  c_drive.write("NEST.ZIP", nested);

  std::filesystem::remove(printer_path());
  const BatchRun run = batch({"--json", "-", "--printer", printer_path(), "C:\\", "-p", "-w", "-s"});
  ASSERT_EQ(run.status(), 4) << "nothing found, what was not read left out: " << run.err();
  const std::string deep = "C:\\NEST.ZIP\\N1.ZIP\\N2.ZIP\\N3.ZIP\\N4.ZIP";
  const std::vector<std::string> lines = {
      "Not examined, inside more containers than are opened: " + deep + "\n",
      "Not examined, packed by a method the program cannot read: C:\\ODD.ZIP\\ODD.COM\n",
      "Not examined, a format the program cannot read (Squeeze It): C:\\OLD.SQZ\n",
  };
  for (const std::string& line : lines) {
    EXPECT_TRUE(contains(printer_output(), line)) << printer_output();
    EXPECT_TRUE(contains(report(), line)) << report();
  }
  std::vector<json> left_out;
  json summary;
  size_t start = 0;
  for (size_t end = run.process.out.find('\n'); end != std::string::npos;
       start = end + 1, end = run.process.out.find('\n', start)) {
    const json record = json::parse(run.process.out.substr(start, end - start));
    if (record["record"] == "not_examined") left_out.push_back(record);
    if (record["record"] == "summary") summary = record;
  }
  ASSERT_EQ(left_out.size(), 3u) << run.process.out;
  const std::tuple<std::string, std::string, std::string> expected[] = {
      {deep, "container", "too_deep"},
      {"C:\\ODD.ZIP\\ODD.COM", "file", "unsupported_method"},
      {"C:\\OLD.SQZ", "container", "unsupported_format"},
  };
  for (size_t i = 0; i < left_out.size(); ++i) {
    EXPECT_EQ(left_out[i]["dos_path"], std::get<0>(expected[i]));
    EXPECT_EQ(left_out[i]["what"], std::get<1>(expected[i]));
    EXPECT_EQ(left_out[i]["reason"], std::get<2>(expected[i]));
  }
  EXPECT_EQ(summary["not_examined"], 3);
}

}  // namespace
}  // namespace rs::test
