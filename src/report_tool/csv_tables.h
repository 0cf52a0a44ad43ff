#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "report_tool/collection.h"

namespace rs::report_tool {

// One CSV field as RFC 4180 writes it: in double quotes, its quotes
// doubled, when it holds a comma, a quote or a line break. A text that
// begins with = + - @, a tab or a carriage return is taken by spreadsheets
// as a formula: it gets a leading apostrophe first, which they show as text.
std::string csv_field(std::string_view text);

// One record, its fields separated by commas, ended by CR LF.
void write_csv_line(std::ostream& out, const std::vector<std::string>& fields);

// runs.csv, infected.csv, containers.csv and not_examined.csv in `folder`,
// which is made when it is not there. False, with a line saying why, when a
// file cannot be written.
bool write_csv_tables(const Collection& collection, const std::string& folder, std::string& error);

}  // namespace rs::report_tool
