// The program run over a folder tree prints, writes and reports the same
// with the files of each folder read ahead as without.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace rs::test {
namespace {

class ReadAheadRunTest : public EndToEndTest {
 protected:
  struct Run {
    int status = -1;
    std::string out;
    std::string err;
    std::string report;
    std::string printer;
    std::vector<nlohmann::json> records;
  };

  Run run_with(const std::string& mode) {
    const std::string report = work.file("report-" + mode);
    const std::string printer = work.file("printer-" + mode);
    const std::string json = work.file("json-" + mode);
    const auto process = retroscan({"--batch", "--report", report, "--printer", printer, "--json", json, "C:\\",
                                    "-a", "-w", "-p", "-s"},
                                   {"RETROSCAN_READ_AHEAD=" + mode});
    Run run{process.status, process.out, process.err, text_file(report), text_file(printer), {}};
    const std::string lines = text_file(json);
    for (size_t start = 0, end = lines.find('\n'); end != std::string::npos; start = end + 1, end = lines.find('\n', start)) {
      auto record = nlohmann::json::parse(lines.substr(start, end - start));
      if (record["record"] == "start") record.erase("started");
      run.records.push_back(std::move(record));
    }
    return run;
  }
};

TEST_F(ReadAheadRunTest, BatchScanPrintsWritesAndReportsTheSame) {
  std::vector<std::string> names;
  for (int folder = 0; folder < 3; ++folder) {
    const std::string dir = "DIR" + std::to_string(folder);
    c_drive.folder(dir);
    for (int i = 0; i < 40; ++i) {
      const std::string name = dir + "/F" + std::to_string(i) + (i % 3 == 0 ? ".COM" : ".DAT");
      names.push_back(name);
      if (i % 7 == 3) {
        c_drive.write(name, infected_com(i % 2 == 0 ? 24 : 40));
      } else {
        std::vector<uint8_t> bytes(static_cast<size_t>(1000 + i * 1500), static_cast<uint8_t>(i));
        bytes[0] = 0xE9;
        c_drive.write(name, bytes);
      }
    }
  }
  const auto runs = [&] {
    std::vector<Run> made;
    for (const std::string mode : {"off", "ring", "threads"}) {
      c_drive.drop_from_memory(names);
      made.push_back(run_with(mode));
    }
    return made;
  }();
  const Run& without = runs[0];
  EXPECT_FALSE(without.report.empty());
  EXPECT_FALSE(without.printer.empty());
  EXPECT_EQ(std::count_if(without.records.begin(), without.records.end(),
                          [](const auto& record) { return record["record"] == "infected_file"; }),
            18);
  for (size_t i = 1; i < runs.size(); ++i) {
    const Run& with = runs[i];
    EXPECT_EQ(with.status, without.status) << i;
    EXPECT_EQ(with.out, without.out) << i;
    EXPECT_EQ(with.err, without.err) << i;
    EXPECT_EQ(with.report, without.report) << i;
    EXPECT_EQ(with.printer, without.printer) << i;
    EXPECT_EQ(with.records, without.records) << i;
  }
}

}  // namespace
}  // namespace rs::test
