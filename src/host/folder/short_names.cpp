#include "host/folder/short_names.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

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

// How many stems' next alias numbers are remembered. A stem forgotten
// starts again at 1, which gives the same alias: every number below its
// last one was given or found taken, and stays so for the run.
constexpr size_t NUMBERS_KEPT = 4096;
// The first alias number of two digits, where a stem's aliases lose its last
// letters and may become another stem's.
constexpr int FIRST_SHARED_NUMBER = 10;

// The parts of an alias a host name's aliases are made of: its stem and
// extension, and the key their numbers are counted by.
struct AliasParts {
  std::string stem;
  std::string extension;
  std::string key;
};

AliasParts alias_parts(std::string_view host_name) {
  const size_t first = host_name.find_first_not_of('.');
  const std::string_view name = first == std::string_view::npos ? std::string_view{} : host_name.substr(first);
  const size_t dot = name.rfind('.');
  AliasParts parts;
  parts.stem = alias_part(name.substr(0, dot), STEM_CHARS);
  if (parts.stem.empty()) parts.stem.push_back('_');
  if (dot != std::string_view::npos) parts.extension = alias_part(name.substr(dot + 1), EXTENSION_CHARS);
  parts.key = parts.stem;
  parts.key.append(1, '.').append(parts.extension);
  return parts;
}

std::string alias_with(const AliasParts& parts, int number) {
  const std::string digits = std::to_string(number);
  std::string alias = parts.stem.substr(0, BASE_CHARS - 1 - digits.size());
  alias.append(1, '~').append(digits);
  if (!parts.extension.empty()) alias.append(1, '.').append(parts.extension);
  return alias;
}

// The 11 characters of a valid 8.3 DOS name, blank-padded: one key for a
// DOS name whatever the case of the host name that has it.
std::string fcb_of(std::string_view dos_name) {
  std::string fcb(BASE_CHARS + EXTENSION_CHARS, ' ');
  const size_t dot = dos_name.find('.');
  const std::string_view base = dos_name.substr(0, std::min(dot, BASE_CHARS));
  for (size_t i = 0; i < base.size(); ++i) fcb[i] = upper(static_cast<unsigned char>(base[i]));
  if (dot != std::string_view::npos) {
    const std::string_view extension = dos_name.substr(dot + 1, EXTENSION_CHARS);
    for (size_t i = 0; i < extension.size(); ++i) fcb[BASE_CHARS + i] = upper(static_cast<unsigned char>(extension[i]));
  }
  return fcb;
}

constexpr char DOS_TABLE = 'D';   // DOS name to host name
constexpr char HOST_TABLE = 'H';  // host name to DOS name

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

FolderAliases::FolderAliases() : store_(std::make_shared<SortedStore>()) {}

FolderAliases::FolderAliases(std::shared_ptr<SortedStore> store, std::string folder)
    : store_(std::move(store)), folder_(std::move(folder)) {}

std::string FolderAliases::dos_key(std::string_view dos_name) const {
  return std::string(1, DOS_TABLE).append(folder_).append(fcb_of(dos_name));
}

std::string FolderAliases::host_key(std::string_view host_name) const {
  return std::string(1, HOST_TABLE).append(folder_).append(host_name);
}

// The aliases numbered 10 and up given while a folder's names are worked
// out, by their 11 characters. Aliases of two stems meet only from 10 on
// (LONGN~10 is the tenth of LONGNA and of LONGNB), and where many stems share
// their first letters each looks again and again at the names the others
// were just given: they are found here without a look in the store. Exact;
// past its bound it starts empty again, and the store, which holds every
// name, answers alone.
class FolderAliases::GivenNow {
 public:
  bool contains(std::string_view fcb) const {
    if (slots_.empty()) return false;
    const Slot wanted = packed(fcb);
    for (size_t i = index_of(wanted);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].high == 0) return false;
      if (slots_[i].low == wanted.low && slots_[i].high == wanted.high) return true;
    }
  }

  void add(std::string_view fcb) {
    if ((used_ + 1) * 4 > slots_.size() * 3) {
      if (slots_.size() >= MOST_SLOTS) {
        std::fill(slots_.begin(), slots_.end(), Slot{});
        used_ = 0;
      } else {
        grow();
      }
    }
    insert(packed(fcb));
  }

 private:
  // The 11 characters in two words; the high one's top bit marks a slot in use.
  struct Slot {
    uint64_t low = 0;
    uint64_t high = 0;
  };
  // 4 MiB: the names of a folder of 196,000 entries.
  static constexpr size_t MOST_SLOTS = size_t{1} << 18;

  static Slot packed(std::string_view fcb) {
    Slot slot;
    for (size_t i = 0; i < 8; ++i) slot.low |= uint64_t{static_cast<unsigned char>(fcb[i])} << (8 * i);
    for (size_t i = 8; i < fcb.size(); ++i) slot.high |= uint64_t{static_cast<unsigned char>(fcb[i])} << (8 * (i - 8));
    slot.high |= uint64_t{1} << 63;
    return slot;
  }
  size_t index_of(const Slot& slot) const {
    uint64_t h = slot.low * 0x9E3779B97F4A7C15ull ^ slot.high * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    return static_cast<size_t>(h) & (slots_.size() - 1);
  }
  void insert(const Slot& slot) {
    for (size_t i = index_of(slot);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].high == 0) {
        slots_[i] = slot;
        ++used_;
        return;
      }
      if (slots_[i].low == slot.low && slots_[i].high == slot.high) return;
    }
  }
  void grow() {
    std::vector<Slot> old(std::max<size_t>(1024, slots_.size() * 2));
    old.swap(slots_);
    used_ = 0;
    for (const Slot& slot : old) {
      if (slot.high != 0) insert(slot);
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// Given in this folder to some host name, whatever its case: as itself or
// as an alias.
bool FolderAliases::taken(std::string_view dos_name, const GivenNow* now) const {
  return (now && now->contains(fcb_of(dos_name))) || store_->contains(dos_key(dos_name));
}

// A name given as itself is known from its DOS name alone; only an alias
// is kept under its host name too.
void FolderAliases::give(std::string_view host_name, const std::string& dos_name, SortedStore& given,
                         GivenNow* now) {
  if (now) now->add(fcb_of(dos_name));
  store_->put(dos_key(dos_name), host_name);
  if (dos_name != upper_name(host_name)) store_->put(host_key(host_name), dos_name);
  given.put(host_name, dos_name);
}

std::optional<std::string> FolderAliases::host_name_of(std::string_view dos_name) const {
  std::string host;
  if (!host_name_is_8_3(dos_name) || !store_->get(dos_key(dos_name), host)) return std::nullopt;
  return host;
}

std::optional<std::string> FolderAliases::dos_name_of(std::string_view host_name) const {
  std::string found;
  if (host_name_is_8_3(host_name) && store_->get(dos_key(host_name), found) && found == host_name) {
    return upper_name(host_name);
  }
  if (!store_->get(host_key(host_name), found)) return std::nullopt;
  return found;
}

// Names already given keep theirs, 8.3 names that are still free get
// themselves, in the order of their bytes; then the rest get aliases in that
// order. Each pass reads the names of the one before it in that order, so
// that none of them needs to be held in memory.
std::shared_ptr<const SortedRun> FolderAliases::names_for(const SortedStore& host_names, std::string_view prefix) {
  SortedStore given(StoreUse::in_order);
  GivenNow now;
  RunWriter need_alias;
  std::string found;
  for (auto listed = host_names.seek(prefix); listed.valid() && listed.key().starts_with(prefix); listed.next()) {
    const std::string_view name = listed.key().substr(prefix.size());
    if (host_name_is_8_3(name)) {
      const std::string dos_name = upper_name(name);
      if (!store_->get(dos_key(dos_name), found)) {
        give(name, dos_name, given, nullptr);
        continue;
      }
      if (found == name) {
        given.put(name, dos_name);
        continue;
      }
    }
    if (store_->get(host_key(name), found)) {
      given.put(name, found);
      continue;
    }
    need_alias.add(name, {});
  }
  const auto alias_names = need_alias.finish();
  if (!alias_names) return nullptr;
  // Numbers only grow per stem, so a folder of many similar names does not
  // try the same numbers again for every name.
  std::unordered_map<std::string, int> next_number;
  for (RunCursor name(alias_names, {}); name.valid(); name.next()) {
    const AliasParts parts = alias_parts(name.key());
    if (next_number.size() >= NUMBERS_KEPT && !next_number.contains(parts.key)) next_number.clear();
    int& number = next_number[parts.key];
    while (number < LAST_ALIAS_NUMBER) {
      std::string alias = alias_with(parts, ++number);
      GivenNow* meeting = number >= FIRST_SHARED_NUMBER ? &now : nullptr;
      if (taken(alias, meeting)) continue;
      give(name.key(), alias, given, meeting);
      break;
    }
  }
  RunWriter result;
  for (auto name = given.seek(); name.valid(); name.next()) result.add(name.key(), name.value());
  return result.finish();
}

std::vector<std::string> FolderAliases::names_for(std::span<const std::string> host_names) {
  SortedStore listing(StoreUse::in_order);
  for (const auto& name : host_names) listing.put(name, {});
  std::vector<std::string> names(host_names.size());
  const auto given = names_for(listing);
  if (!given) return names;
  std::unordered_map<std::string, std::string> by_host;
  for (RunCursor name(given, {}); name.valid(); name.next()) by_host.emplace(name.key(), name.value());
  for (size_t i = 0; i < host_names.size(); ++i) {
    if (const auto found = by_host.find(host_names[i]); found != by_host.end()) names[i] = found->second;
  }
  return names;
}

}  // namespace rs
