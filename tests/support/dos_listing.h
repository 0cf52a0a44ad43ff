#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace rs::test {

struct ListedEntry {
  std::string name;
  uint8_t attributes = 0;
  bool operator==(const ListedEntry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ListedEntry& entry);

// What find first/next report for a pattern on the current PC, with every
// attribute asked for.
std::vector<ListedEntry> dos_listing(std::string_view pattern);
std::vector<std::string> dos_names(std::string_view pattern);

}  // namespace rs::test
