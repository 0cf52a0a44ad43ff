#include "host/folder/folder_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "host/folder/folder_files.h"
#include "host/folder/kernel_file_system.h"
#include "host/folder/make_folder_drive.h"
#include "host/folder/short_names.h"
#include "host/images/image_file.h"

namespace rs {

namespace {

constexpr size_t NAMES_CACHED = 64;
constexpr off_t DOS_SIZE_LIMIT = off_t{1} << 32;
constexpr uint32_t MAX_CLUSTERS = 65525;

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// DOS's packed time and date; DOS dates run from 1980 to 2107, so earlier and
// later times are held at the ends.
void dos_stamp(time_t seconds, uint16_t& time, uint16_t& date) {
  std::tm t{};
  localtime_r(&seconds, &t);
  const int year = t.tm_year + 1900;
  if (year < 1980) {
    time = 0;
    date = (1 << 5) | 1;
  } else if (year > 2107) {
    time = (23 << 11) | (59 << 5) | 29;
    date = (127 << 9) | (12 << 5) | 31;
  } else {
    time = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  }
}

// Every name in a folder but "." and ".." and the temporary files the
// program's replacements provably made, in the order of their bytes; those
// are the leftovers.
bool read_names(int folder, std::vector<std::string>& names, std::vector<std::string>& leftovers) {
  UniqueFd fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd.get()), closedir);
  if (!dir) return false;
  fd.release();
  std::vector<std::string> temporary;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    pid_t pid = 0;
    (is_own_temporary_name(name, pid) ? temporary : names).emplace_back(name);
  }
  if (errno != 0) return false;
  for (auto& name : temporary) {
    pid_t pid = 0;
    (is_own_temporary(folder, name, pid) ? leftovers : names).push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return true;
}

std::string error_text(const std::string& what, const std::string& folder) {
  return what + " " + folder + ": " + std::strerror(errno);
}

}  // namespace

// A folder's names and their DOS names, kept while the folder is unchanged.
struct HostFolderDrive::FolderNames {
  HostKey key;
  timespec modified{};
  timespec changed{};
  std::vector<std::string> host;  // sorted by bytes
  std::vector<std::string> dos;   // dos[i] belongs to host[i]; empty for none
  std::vector<std::string> leftovers;  // temporary files of replacements, not listed
  std::unordered_map<std::string, size_t> by_dos;
  uint64_t used = 0;
};

// The folders' names last read, shared with the replacements that change
// those folders.
struct HostFolderDrive::NamesCache {
  std::vector<std::shared_ptr<FolderNames>> folders;
  uint64_t clock = 0;
  uint64_t reads = 0;
};

// A regular file of the kept folder as its listing found it, named there
// itself (not through a link).
struct ListedFile {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  nlink_t links = 0;
  mode_t mode = 0;
};

struct HostFolderDrive::KeptFolder {
  explicit KeptFolder(const FdStack& folder) : stack(folder) {}
  DosPath path;
  FdStack stack;
  HostKey key;
  std::shared_ptr<const FolderNames> names;
  std::vector<std::optional<ListedFile>> files;  // files[i] belongs to names->host[i]
  std::vector<uint32_t> ahead;                    // the files read ahead, by i, in the listing's order
};

std::unique_ptr<HostFolderDrive> HostFolderDrive::open_folder(const std::string& folder, bool read_only,
                                                              std::string& error, ReadAheadMode read_ahead) {
  UniqueFd root(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) {
    error = error_text("cannot use folder", folder);
    return nullptr;
  }
  if (!UniqueFd(openat(root.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
    error = error_text("cannot read folder", folder);
    return nullptr;
  }
  if (const auto kind = kernel_file_system(root.get()); !kind.empty()) {
    error = "cannot use folder " + folder + ": it holds the kernel's " + std::string(kind) + " file system, not files";
    return nullptr;
  }
  // The real path of the folder that is open, not of what its name means now.
  std::unique_ptr<char, void (*)(void*)> real(realpath(fd_path(root.get(), "").c_str(), nullptr), std::free);
  if (!real) {
    error = error_text("cannot find the real path of folder", folder);
    return nullptr;
  }
  return std::unique_ptr<HostFolderDrive>(new HostFolderDrive(std::move(root), real.get(), read_only, read_ahead));
}

HostFolderDrive::HostFolderDrive(UniqueFd root, std::string root_real, bool read_only, ReadAheadMode read_ahead)
    : root_(std::make_shared<const UniqueFd>(std::move(root))),
      root_real_(std::move(root_real)),
      read_only_(read_only),
      user_(geteuid()),
      names_cache_(std::make_shared<NamesCache>()),
      attribute_table_(std::make_shared<AttributeTable>()),
      read_ahead_mode_(read_ahead) {
  struct stat st {};
  fstat(root_->get(), &st);
  root_key_ = host_key(st);
  groups_.resize(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
  groups_.resize(static_cast<size_t>(std::max(getgroups(static_cast<int>(groups_.size()), groups_.data()), 0)));
  groups_.push_back(getegid());
}

HostFolderDrive::~HostFolderDrive() = default;

std::shared_ptr<const HostFolderDrive::FolderNames> HostFolderDrive::names_of(int folder, bool fresh) {
  struct stat st {};
  if (fstat(folder, &st) != 0) return nullptr;
  const HostKey key = host_key(st);
  auto& cache = *names_cache_;
  auto kept = std::find_if(cache.folders.begin(), cache.folders.end(),
                           [&](const auto& names) { return names->key == key; });
  if (kept != cache.folders.end() && !fresh && same_time((*kept)->modified, st.st_mtim) &&
      same_time((*kept)->changed, st.st_ctim)) {
    (*kept)->used = ++cache.clock;
    return *kept;
  }
  auto names = std::make_shared<FolderNames>();
  names->key = key;
  names->modified = st.st_mtim;
  names->changed = st.st_ctim;
  ++cache.reads;
  if (!read_names(folder, names->host, names->leftovers)) return nullptr;
  names->dos = aliases_[key].names_for(names->host);
  names->by_dos.reserve(names->dos.size());
  for (size_t i = 0; i < names->dos.size(); ++i) {
    if (!names->dos[i].empty()) names->by_dos.emplace(names->dos[i], i);
  }
  names->used = ++cache.clock;
  if (kept == cache.folders.end()) {
    if (cache.folders.size() == NAMES_CACHED) {
      kept = std::min_element(cache.folders.begin(), cache.folders.end(),
                              [](const auto& a, const auto& b) { return a->used < b->used; });
    } else {
      kept = cache.folders.insert(cache.folders.end(), nullptr);
    }
  }
  *kept = std::move(names);
  return *kept;
}

uint64_t HostFolderDrive::folder_reads() const { return names_cache_->reads; }

// Steps from the folder on top of the stack to the entry a DOS name stands
// for. Kept names may be out of date when the folder changed within one tick
// of the clock, so a name that is missing is looked up once more afresh.
FollowResult HostFolderDrive::enter(FdStack& stack, const std::string& dos_name, HostTarget& target,
                                    bool& listed) {
  listed = false;
  for (const bool fresh : {false, true}) {
    const auto names = names_of(stack.top(), fresh);
    if (!names) return FollowResult::missing;
    const auto found = names->by_dos.find(dos_name);
    if (found == names->by_dos.end()) continue;
    listed = true;
    FdStack trial = stack;
    const FollowResult result = follow_beneath(trial, names->host[found->second], root_real_, target);
    if (result == FollowResult::found) stack = std::move(trial);
    if (result != FollowResult::missing) return result;
  }
  return FollowResult::missing;
}

bool HostFolderDrive::part_of_drive(const HostTarget& target, const std::vector<HostKey>& chain) const {
  if (!target.name.empty()) return target.st.st_size < DOS_SIZE_LIMIT;
  return std::find(chain.begin(), chain.end(), host_key(target.st)) == chain.end();
}

DosError HostFolderDrive::locate(const DosPath& path, Located& found) {
  found.chain = {root_key_};
  if (fstat(found.stack.top(), &found.target.st) != 0) return DosError::path_not_found;
  for (size_t i = 0; i < path.size(); ++i) {
    const bool last = i + 1 == path.size();
    const DosError not_there = last ? DosError::file_not_found : DosError::path_not_found;
    HostTarget target;
    bool listed = false;
    if (enter(found.stack, path[i], target, listed) != FollowResult::found ||
        !part_of_drive(target, found.chain)) {
      return not_there;
    }
    if (!target.name.empty() && !last) return DosError::path_not_found;
    if (target.name.empty()) found.chain.push_back(host_key(target.st));
    found.target = std::move(target);
  }
  return DosError::none;
}

DirEntry HostFolderDrive::entry_for(std::string name, uint8_t hidden_system_bits, const HostTarget& target) const {
  DirEntry entry;
  entry.name = std::move(name);
  const bool directory = target.name.empty();
  entry.attributes = directory ? ATTR_DIRECTORY : ATTR_ARCHIVE;
  if (!user_may_write(target.st)) entry.attributes |= ATTR_READ_ONLY;
  entry.attributes |= hidden_system_bits;
  entry.size = directory ? 0 : static_cast<uint32_t>(target.st.st_size);
  dos_stamp(target.st.st_mtim.tv_sec, entry.time, entry.date);
  return entry;
}

DosError HostFolderDrive::allocation(DriveAllocation& answer) {
  struct statvfs fs {};
  if (fstatvfs(root_->get(), &fs) != 0) return DosError::not_ready;
  const uint64_t sectors = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize / 512;
  uint64_t per_cluster = 1;
  while (per_cluster < 128 && sectors / per_cluster > MAX_CLUSTERS) per_cluster *= 2;
  answer.sectors_per_cluster = static_cast<uint8_t>(per_cluster);
  answer.bytes_per_sector = 512;
  answer.clusters = static_cast<uint16_t>(std::min<uint64_t>(sectors / per_cluster, MAX_CLUSTERS));
  answer.media_descriptor = 0xF8;
  return DosError::none;
}

// What a name of a folder being listed leads to, and its hidden and system
// bits. A plain file or a folder on the folder's own file system is taken as
// its status shows it; a folder on another one (a mount point) and a link
// are followed with every check.
FollowResult HostFolderDrive::listed_target(const FdStack& folder, const struct stat& folder_st,
                                            const std::string& name, HostTarget& target, uint8_t& hidden,
                                            bool& named_here) const {
  struct stat st {};
  named_here = false;
  if (fstatat(folder.top(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FollowResult::missing;
  if (S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && st.st_dev == folder_st.st_dev)) {
    target.name = S_ISREG(st.st_mode) ? name : std::string();
    target.st = st;
    hidden = hidden_system_named(folder.top(), name, st);
    named_here = true;
    return FollowResult::found;
  }
  if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return FollowResult::refused;
  FdStack trial = folder;
  const FollowResult result = follow_beneath(trial, name, root_real_, target);
  if (result == FollowResult::found) hidden = hidden_system(trial.top(), target);
  return result;
}

DosError HostFolderDrive::list(const DosPath& directory, std::vector<DirEntry>& entries) {
  forget_kept_folder();
  Located here(root_);
  if (locate(directory, here) != DosError::none || !here.target.name.empty()) return DosError::path_not_found;
  const auto names = names_of(here.stack.top(), true);
  if (!names) return dos_error_from_errno(errno, DosError::path_not_found);
  auto kept = std::make_unique<KeptFolder>(here.stack);
  kept->path = directory;
  kept->key = host_key(here.target.st);
  kept->names = names;
  kept->files.resize(names->host.size());
  entries.clear();
  entries.reserve(names->host.size() + 2);
  if (!directory.empty()) {
    // As on a DOS disk, "." and ".." carry the directory bit alone, whatever
    // the bits of the folder itself.
    for (const char* dots : {".", ".."}) {
      DirEntry entry;
      entry.name = dots;
      entry.attributes = ATTR_DIRECTORY;
      dos_stamp(here.target.st.st_mtim.tv_sec, entry.time, entry.date);
      entries.push_back(std::move(entry));
    }
  }
  for (size_t i = 0; i < names->host.size(); ++i) {
    if (names->dos[i].empty()) continue;
    const std::string& host_name = names->host[i];
    HostTarget target;
    uint8_t hidden = 0;
    bool named_here = false;
    if (listed_target(here.stack, here.target.st, host_name, target, hidden, named_here) != FollowResult::found ||
        !part_of_drive(target, here.chain)) {
      continue;
    }
    if (named_here && !target.name.empty()) {
      const struct stat& st = target.st;
      kept->files[i] = ListedFile{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, st.st_nlink, st.st_mode};
      kept->ahead.push_back(static_cast<uint32_t>(i));
    }
    entries.push_back(entry_for(names->dos[i], hidden, target));
    if (names->host[i] != names->dos[i]) entries.back().own_name = names->host[i];
  }
  kept_ = std::move(kept);
  read_kept_ahead();
  return DosError::none;
}

// The walk opens a folder's files in the order of its listing, right after
// it: they are opened and their first bytes read ahead of it in that order.
void HostFolderDrive::read_kept_ahead() {
  if (read_ahead_mode_ == ReadAheadMode::off || kept_->ahead.empty()) return;
  if (!read_ahead_) read_ahead_ = ReadAhead::make(read_ahead_mode_);
  if (!read_ahead_) return;
  std::vector<FileToRead> order;
  order.reserve(kept_->ahead.size());
  for (const uint32_t i : kept_->ahead) order.push_back({i, static_cast<uint64_t>(kept_->files[i]->size)});
  const std::shared_ptr<const std::vector<std::string>> names(kept_->names, &kept_->names->host);
  read_ahead_->start(kept_->stack.top_held(), names, std::move(order));
}

// What was read ahead of a file of the kept folder, when it is still the
// file listed: it was opened on the listed file, and the name still leads to
// that file, unchanged since the listing (so the bytes read in between are
// its bytes). Otherwise the file is opened as if nothing had been read ahead.
std::optional<ReadAheadFile> HostFolderDrive::take_read_ahead(size_t index, const std::string& name,
                                                              const struct stat& listed) {
  if (!read_ahead_) return std::nullopt;
  const auto& ahead = kept_->ahead;
  const auto at = std::lower_bound(ahead.begin(), ahead.end(), index);
  if (at == ahead.end() || *at != index) return std::nullopt;
  auto file = read_ahead_->take(static_cast<size_t>(at - ahead.begin()));
  if (!file) return std::nullopt;
  struct stat now {};
  if (fstatat(kept_->stack.top(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode) ||
      !same_file(now, listed)) {
    return std::nullopt;
  }
  return file;
}

std::optional<HostPlace> HostFolderDrive::host_place(const DosPath& path) {
  Located found(root_);
  if (locate(path, found) != DosError::none) return std::nullopt;
  std::unique_ptr<char, void (*)(void*)> real(
      realpath(fd_path(found.stack.top(), found.target.name).c_str(), nullptr), std::free);
  if (!real) return std::nullopt;
  HostPlace place;
  place.path = real.get();
  place.read_only = read_only_;
  return place;
}

DosError HostFolderDrive::get_attributes(const DosPath& path, uint8_t& attributes) {
  Located found(root_);
  if (auto error = locate(path, found); error != DosError::none) return error;
  attributes = entry_for({}, hidden_system(found.stack.top(), found.target), found.target).attributes;
  return DosError::none;
}

// The status of the file last read, when it was read under this name in
// this folder.
std::optional<struct stat> HostFolderDrive::last_read_here(const FdStack& folder, const std::string& name) const {
  struct stat folder_st {};
  if (!last_read_ || fstat(folder.top(), &folder_st) != 0 || last_read_->folder != host_key(folder_st) ||
      last_read_->name != name) {
    return std::nullopt;
  }
  return last_read_->st;
}

DosError HostFolderDrive::read_original(const DosPath& path, FileOriginal& original) {
  Located found(root_);
  if (const DosError e = locate(path, found); e != DosError::none) return e;
  if (found.target.name.empty()) return DosError::access_denied;
  const auto loaded = last_read_here(found.stack, found.target.name);
  return read_host_original(found.stack.top(), found.target.name, loaded ? &*loaded : nullptr, original);
}

// The first write into a folder removes what replacements of runs that have
// ended left there: only files the program provably made, and only where the
// program was asked to write. Listing a folder removes nothing.
void HostFolderDrive::remove_leftovers(int folder) {
  struct stat st {};
  if (fstat(folder, &st) != 0 || !leftovers_removed_.insert(host_key(st)).second) return;
  const auto names = names_of(folder, false);
  if (!names) return;
  for (const auto& name : names->leftovers) {
    pid_t pid = 0;
    if (is_own_temporary(folder, name, pid) && run_has_ended(pid)) unlinkat(folder, name.c_str(), 0);
  }
}

DosError HostFolderDrive::open_for_writing(const FdStack& folder, const std::string& name,
                                           const HostTarget* existing, OpenMode mode,
                                           std::unique_ptr<DosFile>& file) {
  remove_leftovers(folder.top());
  if (mode == OpenMode::create) {
    UniqueFd fd(openat(folder.top(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                       0666));
    struct stat st {};
    if (!fd) return dos_error_from_errno(errno, DosError::access_denied);
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return DosError::access_denied;
    file = make_host_file(std::move(fd), 0);
    return DosError::none;
  }
  // The file must still be the one last read under this name, or as it is
  // now when it was not read.
  std::optional<struct stat> loaded;
  if (existing) loaded = last_read_here(folder, name).value_or(existing->st);
  // A rewrite of a file that exists leaves the folder's names as they were:
  // its kept names stay right when nothing but the rename changed the folder.
  // Bits kept in the table belong to the inode; the replacement is a new one.
  std::optional<HostKey> old_key;
  if (loaded) old_key = host_key(*loaded);
  ReplacedHook replaced = [table = attribute_table_, cache = names_cache_, old_key](const Replaced& done) {
    if (!old_key) return;
    for (auto& names : cache->folders) {
      if (names->key == host_key(done.folder_before) && same_time(names->modified, done.folder_before.st_mtim) &&
          same_time(names->changed, done.folder_before.st_ctim)) {
        names->modified = done.folder_after.st_mtim;
        names->changed = done.folder_after.st_ctim;
      }
    }
    const auto kept = table->find(*old_key);
    if (kept == table->end()) return;
    const uint8_t bits = kept->second;
    table->erase(kept);
    (*table)[host_key(done.file)] = bits;
  };
  return make_host_replacement(folder.top(), name, loaded ? &*loaded : nullptr, std::move(replaced), file);
}

// A file of the kept folder that its listing found named there: opened from
// the folder's descriptor, not followed (a name that became a link since is
// refused here and looked up afresh). Its status is the listing's, which is
// also what a rewrite of it checks the file against.
bool HostFolderDrive::open_listed(const DosPath& path, std::unique_ptr<DosFile>& file) {
  if (!kept_ || path.size() != kept_->path.size() + 1 ||
      !std::equal(kept_->path.begin(), kept_->path.end(), path.begin())) {
    return false;
  }
  const FolderNames& names = *kept_->names;
  const auto found = names.by_dos.find(path.back());
  if (found == names.by_dos.end() || !kept_->files[found->second]) return false;
  const std::string& name = names.host[found->second];
  const ListedFile& listed = *kept_->files[found->second];
  struct stat st {};
  st.st_dev = listed.device;
  st.st_ino = listed.inode;
  st.st_size = listed.size;
  st.st_mtim = listed.modified;
  st.st_ctim = listed.changed;
  st.st_nlink = listed.links;
  st.st_mode = listed.mode;
  if (auto ahead = take_read_ahead(found->second, name, st)) {
    last_read_ = LoadedFile{kept_->key, name, st};
    file = make_host_file(std::move(ahead->fd), static_cast<uint64_t>(listed.size), std::move(ahead->reads));
    return true;
  }
  UniqueFd fd(openat(kept_->stack.top(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return false;
  last_read_ = LoadedFile{kept_->key, name, st};
  file = make_host_file(std::move(fd), static_cast<uint64_t>(listed.size));
  return true;
}

void HostFolderDrive::forget_kept_folder() {
  kept_.reset();
  if (read_ahead_) read_ahead_->stop();
}

DosError HostFolderDrive::open(const DosPath& path, OpenMode mode, std::unique_ptr<DosFile>& file) {
  if (path.empty()) return DosError::access_denied;
  if (mode == OpenMode::read && open_listed(path, file)) return DosError::none;
  if (mode != OpenMode::read) forget_kept_folder();
  Located parent(root_);
  const DosPath folder_path(path.begin(), path.end() - 1);
  if (locate(folder_path, parent) != DosError::none || !parent.target.name.empty()) {
    return DosError::path_not_found;
  }
  FdStack stack = parent.stack;
  HostTarget target;
  bool listed = false;
  const bool exists =
      enter(stack, path.back(), target, listed) == FollowResult::found && part_of_drive(target, parent.chain);
  if (exists && target.name.empty()) return DosError::access_denied;
  if (mode == OpenMode::read) {
    if (!exists) return DosError::file_not_found;
    UniqueFd fd(openat(stack.top(), target.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return dos_error_from_errno(errno, DosError::access_denied);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= DOS_SIZE_LIMIT) {
      return DosError::access_denied;
    }
    struct stat folder_st {};
    if (fstat(stack.top(), &folder_st) == 0) last_read_ = LoadedFile{host_key(folder_st), target.name, st};
    file = make_host_file(std::move(fd), static_cast<uint64_t>(st.st_size));
    return DosError::none;
  }
  if (read_only_) return DosError::write_protected;
  // Never write through a link that leads out, a loop, or onto a device.
  if (listed && !exists) return DosError::access_denied;
  if (exists && !user_may_write(target.st)) return DosError::access_denied;
  if (exists) return open_for_writing(stack, target.name, &target, mode, file);
  return open_for_writing(parent.stack, path.back(), nullptr, mode, file);
}

std::shared_ptr<SectorStore> HostFolderDrive::file_store(const DosPath& path, bool writable) {
  Located found(root_);
  if (path.empty() || locate(path, found) != DosError::none || found.target.name.empty()) return nullptr;
  writable = writable && !read_only_ && user_may_write(found.target.st);
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  UniqueFd fd(openat(found.stack.top(), found.target.name.c_str(), (writable ? O_RDWR : O_RDONLY) | flags));
  if (!fd && writable) {
    writable = false;
    fd = UniqueFd(openat(found.stack.top(), found.target.name.c_str(), O_RDONLY | flags));
  }
  if (!fd) return nullptr;
  std::string error;
  // A written image is checked against its name before each write.
  ImageFile::Name name{UniqueFd(fcntl(found.stack.top(), F_DUPFD_CLOEXEC, 0)), found.target.name};
  if (!name.folder) {
    writable = false;
    name = {};
  }
  return ImageFile::adopt(std::move(fd), writable, error, std::move(name));
}

std::string HostFolderDrive::dos_name_of(const std::string& host_name) {
  const auto names = names_of(root_->get(), true);
  if (!names) return {};
  const auto at = std::lower_bound(names->host.begin(), names->host.end(), host_name);
  if (at == names->host.end() || *at != host_name) return {};
  const std::string dos_name = names->dos[static_cast<size_t>(at - names->host.begin())];
  FdStack stack(root_);
  HostTarget target;
  if (follow_beneath(stack, host_name, root_real_, target) != FollowResult::found ||
      !part_of_drive(target, {root_key_})) {
    return {};
  }
  return dos_name;
}

std::unique_ptr<DosDrive> make_host_folder_drive(const std::string& folder, bool read_only, std::string& error,
                                                 ReadAheadMode read_ahead) {
  return HostFolderDrive::open_folder(folder, read_only, error, read_ahead);
}

}  // namespace rs
