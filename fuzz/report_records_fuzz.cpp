// retroscan-report's reading of records: any lines read as records, gathered
// into a collection and made into its outputs. Whatever the lines hold, the
// counts of the tables are those of the records, the SARIF log is JSON with
// a result for each find whose indices name what is there, every row of a
// table has a cell for each column, and no text closes the page's scripts.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_pc.h"
#include "report_tool/collection.h"
#include "report_tool/html_page.h"
#include "report_tool/records.h"
#include "report_tool/report_tables.h"
#include "report_tool/sarif_log.h"
#include "report_tool/text_summary.h"

namespace {

using rs::fuzz::check;
using namespace rs::report_tool;

size_t occurrences(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

void check_sarif(const Collection& collection) {
  std::ostringstream out;
  check(write_sarif_log(collection, out), "the rows of the log are read back");
  const nlohmann::json log = nlohmann::json::parse(out.str(), nullptr, false);
  check(!log.is_discarded(), "the SARIF log is JSON");
  check(log["runs"].size() == collection.run_count(), "a run of the log for each run");
  uint64_t results = 0;
  for (const auto& run : log["runs"]) {
    const size_t rules = run["tool"]["driver"]["rules"].size();
    const size_t artifacts = run["artifacts"].size();
    for (size_t i = 0; i < artifacts; ++i) {
      const auto& artifact = run["artifacts"][i];
      if (artifact.contains("parentIndex")) {
        check(artifact["parentIndex"].get<size_t>() < i, "an artifact's parent comes before it");
      }
    }
    for (const auto& result : run["results"]) {
      ++results;
      check(result["ruleIndex"].get<size_t>() < rules, "a result's rule is there");
      if (!result.contains("locations")) continue;
      const auto& physical = result["locations"][0]["physicalLocation"];
      if (physical.contains("artifactLocation")) {
        check(physical["artifactLocation"]["index"].get<size_t>() < artifacts, "a result's artifact is there");
      }
    }
  }
  check(results == collection.find_count(), "a result for each find");
}

void check_tables(const Collection& collection) {
  for (const ReportTable& table : report_tables(collection)) {
    uint64_t rows = 0;
    check(table.each([&](const TableCells& cells) {
      ++rows;
      check(cells.size() == table.columns.size(), "a cell for each column");
    }),
          "the rows of a table are read back");
    check(rows == table.rows, "a table has the rows it counts");
  }
  std::ostringstream page;
  check(write_html_page(collection, {"now", {}}, page), "the rows of the page are read back");
  check(occurrences(page.str(), "</script") == 2, "no text closes the page's scripts");
  std::ostringstream summary;
  write_text_summary(collection, summary);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Collection collection;
  uint64_t lines = 0;
  for (size_t from = 0; from < input.size();) {
    size_t end = input.find('\n', from);
    if (end == std::string_view::npos) end = input.size();
    const ReadResult read = read_record(input.substr(from, end - from));
    ++lines;
    if (read.record) {
      collection.add(*read.record, "fuzz.jsonl:" + std::to_string(lines));
    } else {
      check(!read.problem.empty(), "a line not understood is told why");
      collection.add_not_understood();
    }
    from = end + 1;
  }
  collection.finish();
  check(collection.problem().empty(), "every row goes to disk");
  const Totals& totals = collection.totals();
  check(totals.records == lines, "every line is counted");
  check(collection.find_count() ==
            totals.infected_files + totals.boot_sectors + totals.resident + totals.engine_finds,
        "a row for each find");
  check(collection.not_examined_count() == totals.not_examined, "a row for each thing not examined");
  check(collection.run_count() == totals.runs, "a row for each run");
  check(collection.container_count() == totals.containers, "a row for each container");
  check_tables(collection);
  check_sarif(collection);
  return 0;
}
