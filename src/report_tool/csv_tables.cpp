#include "report_tool/csv_tables.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "report_tool/report_tables.h"

namespace rs::report_tool {

namespace {

constexpr std::string_view FORMULA_STARTS = "=+-@\t\r";

}  // namespace

std::string csv_field(std::string_view text) {
  std::string field;
  if (!text.empty() && FORMULA_STARTS.find(text.front()) != std::string_view::npos) field = "'";
  field += text;
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

void write_csv_line(std::ostream& out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out << ',';
    out << csv_field(fields[i]);
  }
  out << "\r\n";
}

bool write_csv_tables(const Collection& collection, const std::string& folder, std::string& error) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    error = "cannot make the folder " + folder + ": " + made.message();
    return false;
  }
  for (const ReportTable& table : report_tables(collection)) {
    const std::string path = folder + "/" + std::string(table.id) + ".csv";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::string> header;
    for (const Column& column : table.columns) header.emplace_back(column.name);
    write_csv_line(out, header);
    const bool read_back = table.each([&](const TableCells& cells) {
      if (out) write_csv_line(out, cells);
    });
    out.close();
    if (!read_back) {
      error = "cannot read back the rows of " + path + ": " + collection.problem();
      return false;
    }
    if (!out) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace rs::report_tool
