#include "report_tool/html_page.h"

#include <nlohmann/json.hpp>

#include "report_tool/html_text.h"
#include "report_tool/page_assets.h"
#include "report_tool/reason_words.h"
#include "report_tool/report_tables.h"
#include "report_tool/report_totals.h"
#include "report_tool/svg_chart.h"

namespace rs::report_tool {

namespace {

constexpr size_t CHART_BARS = 15;
constexpr size_t INPUTS_NAMED = 5;
constexpr std::string_view PAGE_SIZES[] = {"50", "100", "500", "1000"};

// Only what the page holds may run or show: no address outside it is ever
// asked for, whatever the records hold.
constexpr std::string_view CONTENT_POLICY =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'";

std::string json_text(const nlohmann::json& value) {
  return script_safe_json(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string inputs_text(const std::vector<std::string>& inputs) {
  if (inputs.empty()) return "standard input";
  std::string text;
  for (size_t i = 0; i < inputs.size() && i < INPUTS_NAMED; ++i) {
    text += (i == 0 ? "" : ", ") + (inputs[i] == "-" ? std::string("standard input") : inputs[i]);
  }
  if (inputs.size() > INPUTS_NAMED) text += " and " + std::to_string(inputs.size() - INPUTS_NAMED) + " more";
  return text;
}

void write_header(const PageFacts& facts, std::ostream& out) {
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"" << CONTENT_POLICY << "\">\n"
      << "<title>Virus scan report</title>\n<style>\n"
      << PAGE_STYLE << "</style>\n</head>\n<body>\n<header>\n<h1>Virus scan report</h1>\n"
      << "<p class=\"made\">Made by retroscan-report " << RETROSCAN_VERSION << " on "
      << html_escaped(facts.made) << " from " << html_escaped(inputs_text(facts.inputs)) << ".</p>\n</header>\n";
}

void write_totals(const Collection& collection, std::ostream& out) {
  out << "<section id=\"totals\">\n<h2>Totals</h2>\n<table class=\"totals\"><tbody>\n";
  for (const auto& [label, value] : report_totals(collection)) {
    out << "<tr><th scope=\"row\">" << html_escaped(label) << "</th><td>" << html_escaped(value) << "</td></tr>\n";
  }
  out << "</tbody></table>\n</section>\n";
}

// A chart of counts by name; with `words`, what each name shown means, under
// the chart.
void write_chart(std::string_view title, std::string_view none, const std::map<std::string, uint64_t>& counts,
                 std::string_view (*words)(std::string_view), std::ostream& out) {
  out << "<figure>\n<figcaption>" << html_escaped(title) << "</figcaption>\n";
  if (counts.empty()) {
    out << "<p class=\"none\">" << html_escaped(none) << "</p>\n";
  } else {
    out << svg_bar_chart(title, ChartBars(counts.begin(), counts.end()), CHART_BARS) << "\n";
  }
  if (words) {
    std::string legend;
    for (const auto& [name, count] : counts) {
      const std::string_view meaning = words(name);
      if (meaning.empty()) continue;
      legend += "<dt>" + html_escaped(name) + "</dt><dd>" + html_escaped(meaning) + "</dd>";
    }
    if (!legend.empty()) out << "<dl class=\"legend\">" << legend << "</dl>\n";
  }
  out << "</figure>\n";
}

void write_table_frame(const ReportTable& table, std::ostream& out) {
  const std::string id(table.id);
  out << "<section class=\"table\" id=\"" << id << "\" data-table=\"" << id << "\">\n"
      << "<h2>" << html_escaped(table.title) << "</h2>\n<p class=\"about\">" << html_escaped(table.about) << "</p>\n"
      << "<div class=\"controls\">\n<label>Filter <input type=\"search\" class=\"filter\" "
      << "placeholder=\"words that every row shown holds\"></label>\n"
      << "<span class=\"shown\" aria-live=\"polite\">" << table.rows << " rows</span>\n"
      << "<span class=\"pager\"><button type=\"button\" class=\"previous\">Previous</button>\n"
      << "<span class=\"page\"></span>\n<button type=\"button\" class=\"next\">Next</button>\n"
      << "<label>Rows a page <select class=\"size\">";
  for (const std::string_view size : PAGE_SIZES) {
    out << "<option" << (size == "100" ? " selected" : "") << ">" << size << "</option>";
  }
  out << "<option value=\"0\">all</option></select></label></span>\n</div>\n"
      << "<div class=\"scroll\"><table>\n<thead><tr>";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const Column& column = table.columns[i];
    out << "<th scope=\"col\"" << (column.number ? " class=\"number\"" : "") << " aria-sort=\"none\">"
        << "<button type=\"button\" data-column=\"" << i << "\">" << html_escaped(column.name) << "</button></th>";
  }
  out << "</tr></thead>\n<tbody></tbody>\n</table></div>\n"
      << "<noscript><p>The rows of this table are shown by the page's script; the CSV files hold the same "
         "rows.</p></noscript>\n</section>\n";
}

bool write_data(const std::vector<ReportTable>& tables, std::ostream& out) {
  out << "<script type=\"application/json\" id=\"report-data\">{\"tables\":{";
  bool read_back = true;
  for (size_t t = 0; t < tables.size(); ++t) {
    const ReportTable& table = tables[t];
    nlohmann::json columns = nlohmann::json::array();
    for (const Column& column : table.columns) {
      columns.push_back({{"name", std::string(column.name)}, {"number", column.number}});
    }
    out << (t == 0 ? "" : ",") << json_text(std::string(table.id)) << ":{\"columns\":" << json_text(columns)
        << ",\"rows\":[";
    bool first = true;
    read_back &= table.each([&](const TableCells& cells) {
      out << (first ? "\n" : ",\n") << json_text(cells);
      first = false;
    });
    out << "]}";
  }
  out << "}}</script>\n";
  return read_back;
}

}  // namespace

bool write_html_page(const Collection& collection, const PageFacts& facts, std::ostream& out) {
  const std::vector<ReportTable> tables = report_tables(collection);
  const Totals& totals = collection.totals();
  write_header(facts, out);
  out << "<main>\n";
  write_totals(collection, out);
  out << "<section id=\"charts\">\n";
  write_chart("Viruses found", "No virus was found.", totals.viruses, nullptr, out);
  write_chart("Not examined, by reason", "Everything was examined.", totals.reasons, reason_words, out);
  if (!totals.actions.empty()) {
    write_chart("Done with the finds", "", totals.actions, result_words, out);
  }
  out << "</section>\n";
  for (const ReportTable& table : tables) write_table_frame(table, out);
  out << "</main>\n";
  const bool read_back = write_data(tables, out);
  out << "<script>\n" << PAGE_SCRIPT << "</script>\n</body>\n</html>\n";
  return read_back;
}

}  // namespace rs::report_tool
