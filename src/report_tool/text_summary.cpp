#include "report_tool/text_summary.h"

#include <string>

#include "report_tool/report_totals.h"

namespace rs::report_tool {

namespace {

constexpr size_t LABEL_WIDTH = 26;

void write_line(std::ostream& out, const std::string& indent, const std::string& label, const std::string& value) {
  std::string line = indent + label;
  line.resize(std::max(line.size() + 1, LABEL_WIDTH), ' ');
  out << line << value << "\n";
}

void write_counts(std::ostream& out, const char* title, const std::map<std::string, uint64_t>& counts) {
  if (counts.empty()) return;
  out << title << "\n";
  for (const auto& [name, count] : counts) write_line(out, "  ", name, std::to_string(count));
}

}  // namespace

void write_text_summary(const Collection& collection, std::ostream& out) {
  for (const auto& [label, value] : report_totals(collection)) write_line(out, "", label, value);
  write_counts(out, "Viruses found", collection.totals().viruses);
  write_counts(out, "Not examined, by reason", collection.totals().reasons);
}

}  // namespace rs::report_tool
