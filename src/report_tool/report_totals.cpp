#include "report_tool/report_totals.h"

namespace rs::report_tool {

std::string counts_text(const std::map<std::string, uint64_t>& counts) {
  std::string text;
  for (const auto& [name, count] : counts) {
    text += (text.empty() ? "" : ", ") + name + " " + std::to_string(count);
  }
  return text;
}

TotalLines report_totals(const Collection& collection) {
  const Totals& t = collection.totals();
  const auto n = [](uint64_t value) { return std::to_string(value); };
  std::string runs = n(t.runs);
  std::string ends;
  for (const auto& [status, count] : t.statuses) {
    const bool number = !status.empty() && status.front() >= '0' && status.front() <= '9';
    ends += (ends.empty() ? "" : ", ") + (number ? "status " + status : status) + ": " + n(count);
  }
  if (!ends.empty()) runs += " (" + ends + ")";
  TotalLines lines = {
      {"Runs", runs},
      {"Directories", n(t.directories)},
      {"Files examined", n(t.files)},
      {"Files seen", n(t.files_seen)},
      {"Infected files", n(t.infected_files)},
      {"Infected boot sectors", n(t.boot_sectors)},
      {"Resident viruses", n(t.resident)},
      {"Engine finds", n(t.engine_finds)},
      {"Not examined", n(t.not_examined)},
      {"Containers", n(t.containers)},
  };
  if (!t.actions.empty()) lines.emplace_back("Done with the finds", counts_text(t.actions));
  lines.emplace_back("Records read", n(t.records));
  lines.emplace_back("Records not understood", n(t.not_understood));
  return lines;
}

}  // namespace rs::report_tool
