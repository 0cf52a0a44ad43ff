#pragma once

#include <ostream>

#include "report_tool/collection.h"

namespace rs::report_tool {

// The totals as lines of text: each label and its value, then the viruses
// found and the reasons things were not examined, each with its count.
void write_text_summary(const Collection& collection, std::ostream& out);

}  // namespace rs::report_tool
