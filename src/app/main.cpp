#include <string>
#include <vector>

#include "app/host_main.h"

int main(int argc, char** argv) {
  return rs::host_main(std::vector<std::string>(argv + 1, argv + argc));
}
