#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/findings.h"
#include "common/part_state.h"

namespace rs::test {

// A findings listener that writes down what it hears, one short line an
// event (an infected file's repair on a line of its own), and listens while
// it stands.
class RecordedFindings : public Findings {
 public:
  RecordedFindings() { PartState<FindingsState>::current().listener = this; }
  ~RecordedFindings() override {
    if (PartState<FindingsState>::exists()) PartState<FindingsState>::current().listener = nullptr;
  }

  void turn_started(char drive) override { add(std::string("turn ") + drive); }
  void file_infected(const FileVerdict& verdict) override {
    add("infected " + verdict.path + " row " + std::to_string(verdict.row) + " " + std::string(verdict.virus));
    if (!verdict.repair) return;
    add("repair " + std::string(name_of(verdict.repair->result)) + " " + std::to_string(verdict.repair->passes) +
        " " + repair_reason(*verdict.repair));
  }
  void not_examined(Examined what, std::string_view path, NotExamined why) override {
    add(std::string(name_of(what)) + " " + std::string(path) + " not examined: " + std::string(name_of(why)));
  }
  void boot_infected(const BootFind& find) override { boots.push_back(find); }
  void resident_found(const ResidentVirus& find) override { residents.push_back(find); }
  void turn_summary(const TurnSummary& summary) override { summaries.push_back(summary); }

  std::vector<std::string> lines;
  std::vector<BootFind> boots;
  std::vector<ResidentVirus> residents;
  std::vector<TurnSummary> summaries;

 private:
  void add(std::string line) { lines.push_back(std::move(line)); }
};

}  // namespace rs::test
