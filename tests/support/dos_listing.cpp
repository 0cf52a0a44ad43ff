/*
 * Runs the find first/next loop of the current PC's DOS until it reports an error, so a pattern
 * without a match gives an empty list.
 */
#include "support/dos_listing.h"

#include "platform/pc.h"

namespace rs::test {

std::ostream& operator<<(std::ostream& out, const ListedEntry& entry) {
  return out << entry.name << "/" << std::hex << int{entry.attributes} << std::dec;
}

std::vector<ListedEntry> dos_listing(std::string_view pattern) {
  std::vector<ListedEntry> found;
  FindRecord record;
  // Must come before find_first: the finds deliver each match in this record.
  pc().dos.set_dta(&record);
  for (DosError e = pc().dos.find_first(pattern, 0xFFFF); e == DosError::none; e = pc().dos.find_next()) {
    found.push_back({record.name(), record.attribute()});
  }
  return found;
}

std::vector<std::string> dos_names(std::string_view pattern) {
  std::vector<std::string> names;
  for (const auto& entry : dos_listing(pattern)) names.push_back(entry.name);
  return names;
}

}  // namespace rs::test
