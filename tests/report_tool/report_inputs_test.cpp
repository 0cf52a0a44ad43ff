// retroscan-report over inputs as they come: records of a later version and
// broken lines among real ones, standard input and folders, names that are
// markup or formulas, a table of 100,000 rows, and the mistakes a user makes
// on its command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "report_tool/report_fixture.h"
#include "report_tool/sarif_checks.h"

namespace rs::test {
namespace {

using nlohmann::json;

class ReportInputsTest : public EndToEndTest {
 protected:
  // The records of a real run over a folder with one infected file.
  std::string one_run() {
    c_drive.write("a.com", infected_com(24));
    const std::string records = work.file("run.jsonl");
    const ProcessResult run = retroscan({"--batch", "--no-found-status", "--json", records, "C:\\"});
    EXPECT_EQ(run.status, 0) << run.err;
    return records;
  }

  static void append(const std::string& file, const std::string& text) {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << text;
  }
};

std::string summary_value(const std::string& summary, const std::string& label) {
  const size_t at = summary.find(label + " ");
  if (at == std::string::npos) return {};
  const size_t from = summary.find_first_not_of(' ', at + label.size());
  return summary.substr(from, summary.find('\n', from) - from);
}

TEST_F(ReportInputsTest, RecordsNotUnderstoodAreNamedAndTheOthersReported) {
  const std::string records = one_run();
  append(records, "{\"record\":\"infected_file\",\"dos_path\":\"C:\\\\CUT\n");
  append(records, "\n{\"record\":\"restore\",\"result\":\"done\"}\n");
  append(records, "[1,2]\n");
  append(records, "{\"record\":\"end\",\"status\":0");  // a last line cut short, with no line end

  for (const bool standard_input : {false, true}) {
    SCOPED_TRACE(standard_input ? "standard input" : "a file");
    const ProcessResult report =
        standard_input ? run_process({"sh", "-c", shell_quoted(REPORT_TOOL_BINARY) + " < " + shell_quoted(records)})
                       : report_tool({records});
    const std::string name = standard_input ? "standard input" : records;
    EXPECT_EQ(report.status, 0);
    const std::string say = "retroscan-report: " + name;
    const std::string expected_err = say + ":5: not a JSON text (a broken or cut line)\n" +
                                     say + ":7: record \"restore\" is not known to this version\n" +
                                     say + ":8: not a JSON object\n" +
                                     say + ":9: not a JSON text (a broken or cut line)\n" +
                                     "retroscan-report: 4 records not understood, left out of the report\n";
    EXPECT_EQ(report.err, expected_err);
    EXPECT_EQ(summary_value(report.out, "Infected files"), "1") << report.out;
    EXPECT_EQ(summary_value(report.out, "Records read"), "8");
    EXPECT_EQ(summary_value(report.out, "Records not understood"), "4");
    EXPECT_EQ(summary_value(report.out, "Runs"), "1 (status 0: 1)");
  }
}

TEST_F(ReportInputsTest, ManyBrokenLinesAreCountedAndTheFirstFewNamed) {
  const std::string records = work.file("broken.jsonl");
  for (int i = 0; i < 50; ++i) append(records, "not a record\n");
  const ProcessResult report = report_tool({records});
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(occurrences(report.err, "not a JSON text"), 20u) << report.err;
  EXPECT_TRUE(contains(report.err, ":20: not a JSON text")) << report.err;
  EXPECT_TRUE(contains(report.err, "50 records not understood, left out of the report (the first 20 named above)\n"));
}

// A folder gives its .jsonl files, those of its sub-folders too, in the
// order of their paths; other files in it are not records.
TEST_F(ReportInputsTest, FoldersGiveTheirRecordFilesInPathOrder) {
  const std::string records = one_run();
  std::filesystem::create_directories(work.file("runs/b"));
  std::filesystem::copy_file(records, work.file("runs/b/2.jsonl"));
  std::filesystem::copy_file(records, work.file("runs/a.jsonl"));
  append(work.file("runs/notes.txt"), "these are no records\n");
  std::filesystem::copy_file(records, work.file("runs/c.jsonl"));
  const ProcessResult report = report_tool({work.file("runs"), "--csv", work.file("csv")});
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(report.err, "");
  const TableRows runs = table_rows(csv_read_back(work.file("csv"))["runs.csv"]);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[1][1], work.file("runs") + "/a.jsonl:1");
  EXPECT_EQ(runs[2][1], work.file("runs") + "/b/2.jsonl:1");
  EXPECT_EQ(runs[3][1], work.file("runs") + "/c.jsonl:1");
}

TEST_F(ReportInputsTest, MistakesOnTheCommandLineAreOneLineAndStatusTwo) {
  const std::string records = one_run();
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{work.file("missing.jsonl"), "--html", work.file("x.html")},
       "retroscan-report: cannot read " + work.file("missing.jsonl") + ": No such file or directory\n"},
      {{records, "--pdf", "x"}, "retroscan-report: unknown option --pdf (see --help)\n"},
      {{records, "--html"}, "retroscan-report: --html needs a value\n"},
      {{records, "--html", "-", "--sarif", "-"},
       "retroscan-report: --html and --sarif cannot both go to standard output\n"},
      {{records, "--sarif", "-", "--summary"},
       "retroscan-report: --summary and a page or log on standard output cannot be used together\n"},
      {{records, "--html", work.file("no/such/folder/x.html")},
       "retroscan-report: cannot make the page " + work.file("no/such/folder/x.html") + "\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult report = report_tool(c.arguments);
    EXPECT_EQ(report.status, 2) << c.err;
    EXPECT_EQ(report.err, c.err);
  }
  EXPECT_FALSE(std::filesystem::exists(work.file("x.html"))) << "nothing is written before the inputs are read";
  const ProcessResult help = report_tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "apostrophe")) << "the guard of formula cells is told";
  const ProcessResult sarif = report_tool({records, "--sarif=-"});
  EXPECT_EQ(sarif.status, 0);
  EXPECT_TRUE(sarif_problems(json::parse(sarif.out)).empty());
}

// The rows go to unnamed temporary files once they are more than a little:
// a folder for them that cannot be used is one line and status 2, and
// nothing is written.
TEST_F(ReportInputsTest, ATemporaryFolderThatCannotBeUsedIsOneLineAndStatusTwo) {
  const std::string records = work.file("many.jsonl");
  {
    std::ofstream out(records, std::ios::binary);
    for (int i = 0; i < 5000; ++i) {
      out << json({{"record", "infected_file"}, {"dos_path", "C:\\D" + std::to_string(i) + "\\F.COM"},
                   {"host_path", "/c/d" + std::to_string(i) + ".zip"}, {"virus", "V"}, {"row", 1}})
                 .dump()
          << "\n";
    }
  }
  const ProcessResult report = run_process({REPORT_TOOL_BINARY, records, "--html", work.file("x.html")},
                                           {{}, {"TMPDIR=" + work.file("none")}});
  EXPECT_EQ(report.status, 2);
  EXPECT_EQ(report.err, "retroscan-report: cannot make a temporary file in " + work.file("none") +
                            ": No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(work.file("x.html")));
  EXPECT_EQ(run_process({REPORT_TOOL_BINARY, records}, {{}, {"TMPDIR=" + work.path()}}).status, 0);
}

// A run ended by a signal is no success, and its log says which signal.
TEST_F(ReportInputsTest, RunsEndedBySignalsAreToldSoInSarif) {
  const std::string records = work.file("ended.jsonl");
  append(records, R"({"record":"start","version":"0.1.0","drives":[]})" "\n"
                  R"({"record":"end","status":143})" "\n"
                  R"({"record":"start","version":"0.1.0","drives":[]})" "\n"
                  R"({"record":"end","status":4})" "\n");
  const ProcessResult report = report_tool({records, "--sarif", "-"});
  ASSERT_EQ(report.status, 0) << report.err;
  const json log = json::parse(report.out);
  EXPECT_TRUE(sarif_problems(log).empty()) << ::testing::PrintToString(sarif_problems(log));
  const json& stopped = log["runs"][0]["invocations"][0];
  EXPECT_EQ(stopped["executionSuccessful"], false);
  EXPECT_EQ(stopped["exitSignalName"], "SIGTERM");
  EXPECT_EQ(stopped["exitSignalNumber"], 15);
  const json& incomplete = log["runs"][1]["invocations"][0];
  EXPECT_EQ(incomplete["executionSuccessful"], true) << "something not examined is no failure of the run";
  EXPECT_FALSE(incomplete.contains("exitSignalName"));
}

// Names come from archives and host folders, and so can be anything: they
// stay text on the page, in the CSV files and in the log.
TEST_F(ReportInputsTest, NamesThatAreMarkupOrFormulasStayText) {
  const std::string script_name = "/c/</script><script>document.title='owned'</script>.zip";
  const std::string records = work.file("hostile.jsonl");
  const json start = {{"record", "start"}, {"version", "0.1.0"}, {"started", "2025-03-14T09:26:53+01:00"},
                      {"drives", json::array()}};
  const json find = {{"record", "infected_file"}, {"dos_path", "C:\\<b>BOLD</b>.COM"}, {"host_path", script_name},
                     {"inside", "=SUM(1)+2\\\"Q\",\r\nR.COM"}, {"virus", "<!-- V -->"}, {"row", 1}};
  append(records, start.dump() + "\n" + find.dump() + "\n");
  const ProcessResult report = report_tool(
      {records, "--html", work.file("page.html"), "--csv", work.file("csv"), "--sarif", work.file("log.sarif")});
  ASSERT_EQ(report.status, 0) << report.err;

  const std::string html = text_file(work.file("page.html"));
  EXPECT_EQ(occurrences(html, "</script>"), 2u) << "the data's and the script's own";
  const json page = drive_page(work.file("page.html"), {"document.title", "__t.rows('infected')[0]",
                                                        "document.querySelectorAll('b, script').length"});
  ASSERT_TRUE(page.contains("results")) << page.dump();
  EXPECT_EQ(page["errors"], json::array());
  EXPECT_EQ(page["results"][0], "Virus scan report");
  EXPECT_EQ(page["results"][1][2], script_name);
  EXPECT_EQ(page["results"][1][4], "=SUM(1)+2\\\"Q\",\r\nR.COM");
  EXPECT_EQ(page["results"][1][5], "C:\\<b>BOLD</b>.COM");
  EXPECT_EQ(page["results"][1][6], "<!-- V -->");
  EXPECT_EQ(page["results"][2], 2);

  const json csv = csv_read_back(work.file("csv"));
  EXPECT_EQ(csv["infected.csv"][1][4], "'=SUM(1)+2\\\"Q\",\r\nR.COM") << "a formula guarded, quotes and lines kept";
  EXPECT_EQ(csv["infected.csv"][1][2], script_name);

  const json log = json::parse(text_file(work.file("log.sarif")));
  EXPECT_TRUE(sarif_problems(log).empty()) << ::testing::PrintToString(sarif_problems(log));
  EXPECT_EQ(log["runs"][0]["artifacts"][0]["location"]["uri"],
            "file:///c/%3C/script%3E%3Cscript%3Edocument.title%3D%27owned%27%3C/script%3E.zip");
}

// The page of a large collection shows its first rows at once and sorts,
// filters and pages through all of them.
TEST_F(ReportInputsTest, PageOfAHundredThousandFindsPagesSortsAndFilters) {
  constexpr int ROWS = 100000;
  const std::string records = work.file("large.jsonl");
  {
    std::ofstream out(records, std::ios::binary);
    out << R"({"record":"start","version":"0.1.0","drives":[]})" << "\n";
    for (int i = 0; i < ROWS; ++i) {
      const std::string n = std::to_string(i);
      out << json({{"record", "infected_file"}, {"dos_path", "C:\\D" + n + "\\F.COM"},
                   {"host_path", "/c/disk" + std::to_string(i % 977) + ".zip"}, {"inside", "D" + n + "\\F.COM"},
                   {"virus", "V" + std::to_string(i % 73)}, {"row", i % 73}})
                 .dump()
          << "\n";
    }
    out << R"({"record":"end","status":3})" << "\n";
  }
  const ProcessResult report = report_tool({records, "--html", work.file("large.html")});
  ASSERT_EQ(report.status, 0) << report.err;
  const json page = drive_page(work.file("large.html"), {
      "__t.shown('infected')",
      "__t.page('infected')",
      "__t.rows('infected').length",
      "__t.sort('infected', 'Host file')",
      "__t.sort('infected', 'Host file')",
      "__t.rows('infected')[0][2]",
      "__t.next('infected')",
      "__t.page('infected')",
      "__t.filter('infected', 'd31337\\\\')",
      "__t.rows('infected').map((r) => r[5])",
      "__t.shown('infected')",
      "__t.filter('infected', '')",
      "__t.perPage('infected', '50')",
      "__t.page('infected')",
  });
  ASSERT_TRUE(page.contains("results")) << page.dump();
  EXPECT_EQ(page["errors"], json::array());
  const json& r = page["results"];
  EXPECT_EQ(r[0], "100000 rows");
  EXPECT_EQ(r[1], "rows 1\u2013100, page 1 of 1000");
  EXPECT_EQ(r[2], 100);
  EXPECT_EQ(r[4], "descending");
  EXPECT_EQ(r[5], "/c/disk99.zip") << "paths sort as text";
  EXPECT_EQ(r[7], "rows 101\u2013200, page 2 of 1000");
  EXPECT_EQ(r[9], json({"C:\\D31337\\F.COM"}));
  EXPECT_EQ(r[10], "1 of 100000 rows");
  EXPECT_EQ(r[13], "rows 1\u201350, page 1 of 2000");
}

}  // namespace
}  // namespace rs::test
