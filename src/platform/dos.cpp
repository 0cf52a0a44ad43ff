#include "platform/dos.h"

#include <algorithm>

namespace rs {

namespace {

constexpr uint16_t FIRST_HANDLE = 5;  // 0 to 4 are DOS's standard devices
constexpr size_t SEARCHES_KEPT = 64;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool name_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20) return false;
  return std::string_view(" \"*+,./:;<=>?[\\]|").find(c) == std::string_view::npos;
}

// Fills one part (name or extension) of the 11-character form.
bool fill_part(std::string_view part, char* out, size_t width, bool allow_wildcards) {
  if (part.size() > width) return false;
  size_t i = 0;
  for (; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '*') {
      if (!allow_wildcards) return false;
      for (size_t k = i; k < width; ++k) out[k] = '?';
      return true;
    }
    if (c == '?' ? !allow_wildcards : !name_char(c)) return false;
    out[i] = upper(c);
  }
  for (; i < width; ++i) out[i] = ' ';
  return true;
}

bool fcb_form(std::string_view name, std::array<char, 11>& fcb, bool allow_wildcards) {
  fcb.fill(' ');
  if (name == "." || name == "..") {
    std::copy(name.begin(), name.end(), fcb.begin());
    return true;
  }
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return false;
  if (base.empty() && !allow_wildcards) return false;
  return fill_part(base, fcb.data(), 8, allow_wildcards) &&
         fill_part(ext, fcb.data() + 8, 3, allow_wildcards);
}

// The 11-character form of a listed entry; labels may hold blanks, so no check.
std::array<char, 11> entry_fcb(std::string_view name) {
  std::array<char, 11> fcb;
  fcb.fill(' ');
  if (name == "." || name == "..") {
    std::copy(name.begin(), name.end(), fcb.begin());
    return fcb;
  }
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, std::min<size_t>(dot, 8));
  std::copy(base.begin(), base.end(), fcb.begin());
  if (dot != std::string_view::npos) {
    const std::string_view ext = name.substr(dot + 1, 3);
    std::copy(ext.begin(), ext.end(), fcb.begin() + 8);
  }
  return fcb;
}

// DOS cuts an over-long name to 8.3 instead of refusing it.
std::string cut_to_8_3(std::string_view name) {
  if (name == "." || name == "..") return std::string(name);
  const size_t dot = name.find('.');
  std::string result(name.substr(0, std::min<size_t>(dot, 8)));
  if (dot != std::string_view::npos) {
    result += '.';
    result += name.substr(dot + 1, std::min<size_t>(name.size() - dot - 1, 3));
    if (name.substr(dot + 1).find('.') != std::string_view::npos) result += '.';  // kept invalid
  }
  for (char& c : result) c = upper(c);
  return result;
}

bool attributes_allow(uint8_t entry, uint16_t wanted) {
  if (entry & ATTR_VOLUME_LABEL) return (wanted & ATTR_VOLUME_LABEL) != 0;
  return (entry & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~wanted) == 0;
}

void put_le(std::array<uint8_t, 43>& bytes, size_t at, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get_le(const std::array<uint8_t, 43>& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

}  // namespace

bool dos_fcb_name(std::string_view name, std::array<char, 11>& fcb) {
  return fcb_form(name, fcb, true);
}

bool dos_fcb_match(const std::array<char, 11>& pattern, const std::array<char, 11>& name) {
  for (size_t i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && upper(pattern[i]) != upper(name[i])) return false;
  }
  return true;
}

bool dos_valid_name(std::string_view name) {
  std::array<char, 11> fcb;
  return name != "." && name != ".." && fcb_form(name, fcb, false);
}

// A search holds its drive's listing, which goes before the drive does.
struct Dos::Search {
  char letter = 0;
  DosDrive* drive = nullptr;
  DosPath folder;
  std::unique_ptr<DirListing> listing;
  std::array<char, 11> pattern{};
  uint16_t attributes = 0;
};

Dos::Dos() = default;
// Listings go before the drives they read, the joined ones among them.
Dos::~Dos() { searches_.clear(); }

void Dos::mount(char letter, std::unique_ptr<DosDrive> drive) {
  const int index = upper(letter) - 'A';
  if (index < 0 || index >= 26) return;
  forget_searches(drives_[index].get());
  drives_[index] = std::move(drive);
  current_dirs_[index].clear();
}

void Dos::unmount(char letter) { mount(letter, nullptr); }

DosDrive* Dos::drive(char letter) const {
  const int index = upper(letter) - 'A';
  if (index < 0 || index >= 26) return nullptr;
  return drives_[index].get();
}

char Dos::first_free_letter(char from) const {
  for (char letter = upper(from); letter <= 'Z'; ++letter) {
    if (!drive(letter)) return letter;
  }
  return 0;
}

const DosPath& Dos::current_directory(char letter) const {
  static const DosPath root;
  const int index = upper(letter) - 'A';
  if (index < 0 || index >= 26) return root;
  return current_dirs_[index];
}

DosError Dos::resolve(std::string_view path, char& letter, DosPath& names,
                      bool allow_wildcards) const {
  names.clear();
  if (path.size() >= 2 && path[1] == ':') {
    letter = upper(path[0]);
    if (letter < 'A' || letter > 'Z') return DosError::invalid_drive;
    path.remove_prefix(2);
  } else {
    letter = static_cast<char>('A' + current_drive_);
  }
  if (!drive(letter)) return DosError::invalid_drive;
  if (path.empty() || path.front() != '\\') names = current_directory(letter);

  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('\\', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    const bool last = i + 1 == parts.size();
    std::string name = cut_to_8_3(part);
    std::array<char, 11> fcb;
    if (!fcb_form(name, fcb, allow_wildcards && last)) {
      return last ? DosError::file_not_found : DosError::path_not_found;
    }
    names.push_back(std::move(name));
  }
  return DosError::none;
}

DosError Dos::fail(DosError error) {
  const auto code = static_cast<uint16_t>(error);
  if (code >= static_cast<uint16_t>(DosError::write_protected) &&
      code <= static_cast<uint16_t>(DosError::general_failure) && critical_error_handler_) {
    critical_error_handler_(static_cast<uint8_t>(code - static_cast<uint16_t>(DosError::write_protected)));
  }
  return error;
}

std::string Dos::full_path(std::string_view path) const {
  char letter = 0;
  DosPath names;
  if (resolve(path, letter, names) != DosError::none) return {};
  std::string full{letter, ':', '\\'};
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) full += '\\';
    full += names[i];
  }
  return full;
}

DosDrive* Dos::drive_for(std::string_view path, char& letter, DosPath& names, DosError& error,
                         bool allow_wildcards) {
  error = resolve(path, letter, names, allow_wildcards);
  if (error != DosError::none) return nullptr;
  size_t join = 0;
  return route(letter, names, join);
}

DosDrive* Dos::route(char letter, DosPath& names, size_t& join) const {
  for (size_t i = joins_.size(); i > 0; --i) {
    const Join& joined = joins_[i - 1];
    if (joined.letter != letter || names.size() < joined.names.size() ||
        !std::equal(joined.names.begin(), joined.names.end(), names.begin())) {
      continue;
    }
    names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(joined.names.size()));
    join = i;
    return joined.drive.get();
  }
  join = 0;
  return drive(letter);
}

DosError Dos::reach(std::string_view path, Reach& reach) const {
  reach = {};
  if (const DosError e = resolve(path, reach.letter, reach.names); e != DosError::none) return e;
  reach.inner = reach.names;
  reach.drive = route(reach.letter, reach.inner, reach.join);
  return reach.drive ? DosError::none : DosError::invalid_drive;
}

void Dos::join(char letter, DosPath names, std::unique_ptr<DosDrive> drive) {
  joins_.push_back({upper(letter), std::move(names), std::move(drive)});
}

void Dos::part() {
  if (joins_.empty()) return;
  forget_searches(joins_.back().drive.get());
  joins_.pop_back();
}

void Dos::forget_searches(const DosDrive* drive) {
  if (!drive) return;
  std::erase_if(searches_, [&](const auto& search) { return search.second->drive == drive; });
}

std::vector<std::string> Dos::joined() const {
  std::vector<std::string> paths;
  for (const Join& joined : joins_) {
    std::string path{joined.letter, ':'};
    for (const auto& name : joined.names) path.append("\\").append(name);
    paths.push_back(std::move(path));
  }
  return paths;
}

std::optional<DriveAllocation> Dos::allocation(uint8_t dl) {
  const char letter = static_cast<char>(dl == 0 ? 'A' + current_drive_ : 'A' + dl - 1);
  DosDrive* target = drive(letter);
  if (!target) return std::nullopt;
  DriveAllocation answer;
  if (auto e = target->allocation(answer); e != DosError::none) {
    fail(e);
    return std::nullopt;
  }
  return answer;
}

DosError Dos::find_first(std::string_view pattern, uint16_t attributes) {
  if (!dta_) return DosError::invalid_function;
  char letter = 0;
  DosPath names;
  DosError error;
  DosDrive* target = drive_for(pattern, letter, names, error, true);
  if (!target) return error;
  if (names.empty()) return DosError::file_not_found;

  auto search = std::make_unique<Search>();
  search->letter = letter;
  search->drive = target;
  search->attributes = attributes;
  fcb_form(names.back(), search->pattern, true);
  names.pop_back();
  if (auto e = target->listing(names, search->listing); e != DosError::none) {
    return fail(e == DosError::file_not_found ? DosError::path_not_found : e);
  }
  search->folder = std::move(names);

  const uint32_t id = next_search_id_++;
  dta_->bytes.fill(0);
  dta_->bytes[0] = static_cast<uint8_t>(letter);
  put_le(dta_->bytes, 1, id, 4);
  Search& kept = *search;
  searches_[id] = std::move(search);
  while (searches_.size() > SEARCHES_KEPT) searches_.erase(searches_.begin());
  const DosError result = find_from(kept);
  return result == DosError::no_more_files ? DosError::file_not_found : result;
}

DosError Dos::find_next() {
  if (!dta_) return DosError::invalid_function;
  const uint32_t id = get_le(dta_->bytes, 1, 4);
  auto it = searches_.find(id);
  if (it == searches_.end()) return DosError::no_more_files;
  return find_from(*it->second);
}

DosError Dos::find_from(Search& search) {
  DirEntry entry;
  while (search.listing->next(entry)) {
    if (!attributes_allow(entry.attributes, search.attributes)) continue;
    if (!dos_fcb_match(search.pattern, entry_fcb(entry.name))) continue;
    if (leave_out && entry.name != "." && entry.name != ".." && leave_out(*search.drive, search.folder, entry)) {
      continue;
    }
    auto& bytes = dta_->bytes;
    bytes[FindRecord::ATTRIBUTE] = entry.attributes;
    put_le(bytes, FindRecord::TIME, entry.time, 2);
    put_le(bytes, FindRecord::DATE, entry.date, 2);
    put_le(bytes, FindRecord::SIZE, entry.size, 4);
    std::fill(bytes.begin() + FindRecord::NAME, bytes.end(), 0);
    const size_t length = std::min(entry.name.size(), FindRecord::NAME_BYTES - 1);
    std::copy_n(entry.name.begin(), length, bytes.begin() + FindRecord::NAME);
    return DosError::none;
  }
  const DosError ended = search.listing->end();
  const DosError end = ended == DosError::none ? DosError::no_more_files : ended;
  for (auto it = searches_.begin(); it != searches_.end(); ++it) {
    if (it->second.get() == &search) {
      searches_.erase(it);
      break;
    }
  }
  return end;
}

DosError Dos::get_attributes(std::string_view path, uint16_t& attributes) {
  char letter = 0;
  DosPath names;
  DosError error;
  DosDrive* target = drive_for(path, letter, names, error);
  if (!target) return error;
  if (names.empty()) {
    attributes = ATTR_DIRECTORY;
    return DosError::none;
  }
  uint8_t value = 0;
  if (auto e = target->get_attributes(names, value); e != DosError::none) return fail(e);
  attributes = value;
  return DosError::none;
}

DosError Dos::set_attributes(std::string_view path, uint16_t attributes) {
  char letter = 0;
  DosPath names;
  DosError error;
  DosDrive* target = drive_for(path, letter, names, error);
  if (!target) return error;
  if (names.empty() || (attributes & (ATTR_VOLUME_LABEL | ATTR_DIRECTORY))) {
    return DosError::access_denied;
  }
  return fail(target->set_attributes(names, static_cast<uint8_t>(attributes)));
}

DosError Dos::open(std::string_view path, OpenMode mode, uint16_t& handle) {
  char letter = 0;
  DosPath names;
  DosError error;
  DosDrive* target = drive_for(path, letter, names, error);
  if (!target) return error;
  if (names.empty()) return DosError::access_denied;
  std::unique_ptr<DosFile> file;
  if (auto e = target->open(names, mode, file); e != DosError::none) return fail(e);
  if (mode == OpenMode::replace && replacements_keep_dates_) file->keep_old_dates();
  auto slot = std::find(files_.begin(), files_.end(), nullptr);
  if (slot == files_.end()) slot = files_.insert(files_.end(), nullptr);
  *slot = std::move(file);
  handle = static_cast<uint16_t>(FIRST_HANDLE + (slot - files_.begin()));
  return DosError::none;
}

std::unique_ptr<DosFile>* Dos::file_slot(uint16_t handle) {
  if (handle < FIRST_HANDLE || static_cast<size_t>(handle - FIRST_HANDLE) >= files_.size()) return nullptr;
  auto& slot = files_[handle - FIRST_HANDLE];
  return slot ? &slot : nullptr;
}

DosError Dos::read(uint16_t handle, std::span<uint8_t> into, size_t& count) {
  count = 0;
  auto* slot = file_slot(handle);
  return slot ? fail((*slot)->read(into, count)) : DosError::invalid_handle;
}

DosError Dos::write(uint16_t handle, std::span<const uint8_t> from, size_t& count) {
  count = 0;
  auto* slot = file_slot(handle);
  return slot ? fail((*slot)->write(from, count)) : DosError::invalid_handle;
}

DosError Dos::seek(uint16_t handle, SeekOrigin origin, int32_t offset, uint32_t& position) {
  position = 0;
  auto* slot = file_slot(handle);
  if (!slot) return DosError::invalid_handle;
  uint64_t moved = 0;
  if (const DosError e = (*slot)->seek(origin, offset, moved); e != DosError::none) return fail(e);
  position = static_cast<uint32_t>(moved);
  return DosError::none;
}

DosError Dos::close(uint16_t handle) {
  auto* slot = file_slot(handle);
  if (!slot) return DosError::invalid_handle;
  auto file = std::move(*slot);
  return fail(file->close());
}

void Dos::abandon(uint16_t handle) {
  auto* slot = file_slot(handle);
  if (!slot) return;
  auto file = std::move(*slot);
  file->abandon();
}

bool Dos::leaves_other_names(uint16_t handle) {
  auto* slot = file_slot(handle);
  return slot && (*slot)->leaves_other_names();
}

namespace {

// What list gives, handed out one at a time.
class EntriesListing : public DirListing {
 public:
  EntriesListing(std::vector<DirEntry> entries, DosError end) : entries_(std::move(entries)), end_(end) {}
  bool next(DirEntry& entry) override {
    if (next_ == entries_.size()) return false;
    entry = std::move(entries_[next_++]);
    return true;
  }
  DosError end() const override { return end_; }

 private:
  std::vector<DirEntry> entries_;
  size_t next_ = 0;
  DosError end_;
};

}  // namespace

DosError DosDrive::listing(const DosPath& directory, std::unique_ptr<DirListing>& listing) {
  std::vector<DirEntry> entries;
  const DosError e = list(directory, entries);
  if (e != DosError::none && e != DosError::clusters_missing) return e;
  listing = std::make_unique<EntriesListing>(std::move(entries), e);
  return DosError::none;
}

// Read through the drive's own open, whole, as the file check reads it.
DosError DosDrive::read_original(const DosPath& path, FileOriginal& original) {
  std::unique_ptr<DosFile> file;
  if (const DosError e = open(path, OpenMode::read, file); e != DosError::none) return e;
  constexpr size_t PIECE = 16384;
  original.bytes.clear();
  for (;;) {
    const size_t at = original.bytes.size();
    original.bytes.resize(at + PIECE);
    size_t count = 0;
    const DosError e = file->read(std::span(original.bytes).subspan(at), count);
    original.bytes.resize(at + count);
    if (e != DosError::none) {
      file->abandon();
      return e;
    }
    if (count < PIECE) break;
  }
  return file->close();
}

}  // namespace rs
