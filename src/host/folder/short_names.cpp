#include "host/folder/short_names.h"

#include <algorithm>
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

// The packed form of a host name that host_name_is_8_3 accepts.
FolderAliases::PlainName plain_name(std::string_view name) {
  FolderAliases::PlainName plain;
  plain.fcb.fill(' ');
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  for (size_t i = 0; i < base.size(); ++i) plain.fcb[i] = upper(static_cast<unsigned char>(base[i]));
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot + 1);
    for (size_t i = 0; i < extension.size(); ++i) plain.fcb[8 + i] = upper(static_cast<unsigned char>(extension[i]));
  }
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] >= 'a' && name[i] <= 'z') plain.lower = static_cast<uint16_t>(plain.lower | (1u << i));
  }
  return plain;
}

template <typename Taken>
class AliasMaker {
 public:
  AliasMaker(Taken taken, std::unordered_set<std::string>& given, std::unordered_map<std::string, int>& next_number)
      : taken_(taken), given_(given), next_number_(next_number) {}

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
      if (!taken_(alias) && given_.insert(alias).second) return alias;
    }
    return {};
  }

 private:
  Taken taken_;
  std::unordered_set<std::string>& given_;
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

bool FolderAliases::plain_given(const PlainName& name) const {
  return std::binary_search(plain_.begin(), plain_.end(), name);
}

// Given as the plain name of some host name, whatever its case, or as an alias.
bool FolderAliases::taken(const std::string& dos_name) const {
  if (taken_.contains(dos_name)) return true;
  if (!host_name_is_8_3(dos_name)) return false;
  const PlainName wanted = plain_name(dos_name);
  const auto at = std::lower_bound(plain_.begin(), plain_.end(), PlainName{wanted.fcb, 0});
  return at != plain_.end() && at->fcb == wanted.fcb;
}

// Names already given come first, then the 8.3 names that are still free,
// then aliases for the rest in the order of their bytes.
std::vector<std::string> FolderAliases::names_for(std::span<const std::string> host_names) {
  std::vector<std::string> names(host_names.size());
  std::vector<size_t> fresh;
  for (size_t i = 0; i < host_names.size(); ++i) {
    const std::string& host = host_names[i];
    if (host_name_is_8_3(host) && plain_given(plain_name(host))) {
      names[i] = upper_name(host);
    } else if (const auto given = given_.find(host); given != given_.end()) {
      names[i] = given->second;
    } else {
      fresh.push_back(i);
    }
  }
  std::vector<size_t> need_alias;
  std::vector<PlainName> added;
  std::unordered_set<std::string> added_names;
  for (size_t i : fresh) {
    if (host_name_is_8_3(host_names[i])) {
      std::string name = upper_name(host_names[i]);
      if (!taken(name) && added_names.insert(name).second) {
        names[i] = std::move(name);
        added.push_back(plain_name(host_names[i]));
        continue;
      }
    }
    need_alias.push_back(i);
  }
  std::sort(added.begin(), added.end());
  const auto middle = static_cast<std::ptrdiff_t>(plain_.size());
  plain_.insert(plain_.end(), added.begin(), added.end());
  std::inplace_merge(plain_.begin(), plain_.begin() + middle, plain_.end());
  AliasMaker maker([this](const std::string& alias) { return taken(alias); }, taken_, next_number_);
  for (size_t i : need_alias) {
    names[i] = maker.make(host_names[i]);
    if (!names[i].empty()) given_.emplace(host_names[i], names[i]);
  }
  return names;
}

}  // namespace rs
