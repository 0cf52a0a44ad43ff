#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rs {

// True when a host name is an 8.3 name DOS accepts as it stands, letters in
// either case (DOS shows them upper-cased).
bool host_name_is_8_3(std::string_view name);

// The DOS names of one folder's entries, host_names sorted by their bytes:
// result[i] belongs to host_names[i]. A name that is already 8.3 keeps it,
// upper-cased; every other name, and the later of two names that differ only
// in case, gets a short alias such as LONGNA~1.TXT. The result depends only
// on the set of names, so the same folder gives the same aliases every time.
// An empty result means no alias was left (a million names with one stem).
std::vector<std::string> dos_names_for(std::span<const std::string> host_names);

// The DOS names of one folder for a whole run. The first listing gets what
// dos_names_for gives; after that a host name keeps the DOS name it was given
// (also while it is gone from the folder), and a name that appears later gets
// a DOS name never given before. So a listing taken again after another
// program changed the folder cannot move an alias onto another file.
class FolderAliases {
 public:
  // result[i] belongs to host_names[i] (sorted by bytes); empty where no
  // alias was left.
  std::vector<std::string> names_for(std::span<const std::string> host_names);

  // A host name that is an 8.3 name and shows as itself, upper-cased: its
  // 11-character form and which of its characters are lower case. Most names
  // are such names, so they are kept packed: a run over a large tree keeps
  // all of them.
  struct PlainName {
    std::array<char, 11> fcb{};
    uint16_t lower = 0;  // bit i: character i of the host name is a lower-case letter
    auto operator<=>(const PlainName&) const = default;
  };

 private:
  bool plain_given(const PlainName& name) const;
  bool taken(const std::string& dos_name) const;

  std::vector<PlainName> plain_;                         // given as themselves, sorted
  std::unordered_map<std::string, std::string> given_;  // every other host name to its DOS name
  std::unordered_set<std::string> taken_;                // the DOS names in given_
  std::unordered_map<std::string, int> next_number_;     // by alias stem and extension
};

}  // namespace rs
