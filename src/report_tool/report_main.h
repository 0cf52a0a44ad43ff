#pragma once

#include <string>
#include <vector>

namespace rs::report_tool {

// retroscan-report with these words (without the program's name): reads the
// inputs, writes the outputs asked for, and gives the exit status.
int report_main(const std::vector<std::string>& words);

}  // namespace rs::report_tool
