#include "host/folder/short_names.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace rs {

namespace {

constexpr size_t STEM_CHARS = 6;
constexpr size_t BASE_CHARS = 8;
constexpr size_t EXTENSION_CHARS = 3;
constexpr int LAST_ALIAS_NUMBER = 9'999'999;  // "~" and seven digits fill the eight places

// Printable ASCII that DOS takes in a name; the dot only as the separator.
bool dos_name_char(unsigned char c) {
  return c > 0x20 && c < 0x7F && std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(c)) ==
                                     std::string_view::npos;
}

char upper(unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

std::string upper_name(std::string_view name) {
  std::string result;
  result.reserve(name.size());
  for (unsigned char c : name) result += upper(c);
  return result;
}

// A part of a host name in alias form: blanks and dots dropped, any other
// character DOS refuses (a whole UTF-8 sequence counting once) becomes "_".
std::string alias_part(std::string_view part, size_t limit) {
  std::string result;
  for (unsigned char c : part) {
    if (result.size() == limit) break;
    if (c == ' ' || c == '.') continue;
    if (c >= 0x80 && c < 0xC0) continue;  // continuation byte of a character already marked
    result += dos_name_char(c) ? upper(c) : '_';
  }
  return result;
}

class AliasMaker {
 public:
  AliasMaker(std::unordered_set<std::string>& taken, std::unordered_map<std::string, int>& next_number)
      : taken_(taken), next_number_(next_number) {}

  std::string make(std::string_view host_name) {
    const size_t first = host_name.find_first_not_of('.');
    const std::string_view name = first == std::string_view::npos ? std::string_view{} : host_name.substr(first);
    const size_t dot = name.rfind('.');
    std::string stem = alias_part(name.substr(0, dot), STEM_CHARS);
    if (stem.empty()) stem.push_back('_');
    const std::string extension =
        dot == std::string_view::npos ? std::string() : alias_part(name.substr(dot + 1), EXTENSION_CHARS);
    // Numbers only grow per stem, so a folder of many similar names does not
    // try the same numbers again for every name.
    std::string key = stem;
    key.append(1, '.').append(extension);
    int& number = next_number_[key];
    while (number < LAST_ALIAS_NUMBER) {
      ++number;
      const std::string digits = std::to_string(number);
      std::string alias = stem.substr(0, BASE_CHARS - 1 - digits.size());
      alias.append(1, '~').append(digits);
      if (!extension.empty()) alias.append(1, '.').append(extension);
      if (taken_.insert(alias).second) return alias;
    }
    return {};
  }

 private:
  std::unordered_set<std::string>& taken_;
  std::unordered_map<std::string, int>& next_number_;
};

}  // namespace

bool host_name_is_8_3(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > BASE_CHARS) return false;
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || extension.size() > EXTENSION_CHARS) return false;
    for (unsigned char c : extension) {
      if (!dos_name_char(c)) return false;
    }
  }
  for (unsigned char c : base) {
    if (!dos_name_char(c)) return false;
  }
  return true;
}

std::vector<std::string> dos_names_for(std::span<const std::string> host_names) {
  return FolderAliases{}.names_for(host_names);
}

// Names already given come first, then the 8.3 names that are still free,
// then aliases for the rest in the order of their bytes.
std::vector<std::string> FolderAliases::names_for(std::span<const std::string> host_names) {
  std::vector<std::string> names(host_names.size());
  taken_.reserve(taken_.size() + host_names.size());
  std::vector<size_t> fresh;
  for (size_t i = 0; i < host_names.size(); ++i) {
    if (const auto given = given_.find(host_names[i]); given != given_.end()) {
      names[i] = given->second;
    } else {
      fresh.push_back(i);
    }
  }
  std::vector<size_t> need_alias;
  for (size_t i : fresh) {
    if (host_name_is_8_3(host_names[i])) {
      std::string name = upper_name(host_names[i]);
      if (taken_.insert(name).second) {
        names[i] = std::move(name);
        given_.emplace(host_names[i], names[i]);
        continue;
      }
    }
    need_alias.push_back(i);
  }
  AliasMaker maker(taken_, next_number_);
  for (size_t i : need_alias) {
    names[i] = maker.make(host_names[i]);
    if (!names[i].empty()) given_.emplace(host_names[i], names[i]);
  }
  return names;
}

}  // namespace rs
