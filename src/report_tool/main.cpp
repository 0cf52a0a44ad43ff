#include <string>
#include <vector>

#include "report_tool/report_main.h"

int main(int argc, char** argv) {
  return rs::report_tool::report_main(std::vector<std::string>(argv + 1, argv + argc));
}
