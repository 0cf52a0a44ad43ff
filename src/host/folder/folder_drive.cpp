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

// Entries of a folder looked at and read ahead at a time.
constexpr size_t LISTING_PIECE = 512;
constexpr off_t DOS_SIZE_LIMIT = off_t{1} << 32;
constexpr uint32_t MAX_CLUSTERS = 65525;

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
// program's replacements provably made, into `names` (sorted there by their
// bytes); those are the leftovers, given to `leftovers` where it is asked.
bool read_names(int folder, SortedStore* names, std::vector<std::string>* leftovers) {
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
    if (is_own_temporary_name(name, pid)) {
      temporary.emplace_back(name);
    } else if (names) {
      names->put(name, {});
    }
  }
  if (errno != 0) return false;
  for (auto& name : temporary) {
    pid_t pid = 0;
    if (is_own_temporary(folder, name, pid)) {
      if (leftovers) leftovers->push_back(std::move(name));
    } else if (names) {
      names->put(name, {});
    }
  }
  return true;
}

// A folder's key in the drive's store of DOS names: its device and inode,
// sixteen bytes for every folder.
std::string folder_key(const HostKey& key) {
  std::string bytes(16, '\0');
  for (int i = 0; i < 8; ++i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint64_t>(key.first) >> (56 - 8 * i));
    bytes[static_cast<size_t>(8 + i)] = static_cast<char>(static_cast<uint64_t>(key.second) >> (56 - 8 * i));
  }
  return bytes;
}

std::string error_text(const std::string& what, const std::string& folder) {
  return what + " " + folder + ": " + std::strerror(errno);
}

}  // namespace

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

// An entry of the piece of a folder's listing looked at last.
struct PieceEntry {
  DirEntry entry;
  std::string host_name;
  std::optional<ListedFile> file;
};

struct HostFolderDrive::KeptFolder {
  KeptFolder(const FdStack& folder, std::shared_ptr<const SortedRun> listed) : stack(folder), names(std::move(listed)) {}
  DosPath path;
  FdStack stack;
  HostKey key;
  struct stat folder_st {};
  std::vector<HostKey> chain;               // the folders from the root down to it
  std::shared_ptr<const SortedRun> names;   // host name to DOS name, in the listing's order
  RunCursor next;                           // the first name not looked at yet
  std::vector<PieceEntry> piece;
  size_t pieces = 0;                        // looked at so far
  std::vector<uint32_t> ahead;              // the files of the piece read ahead, by index, in order
  size_t given = 0;                         // the piece's entries handed out
};

// A folder's entries as the walk asks for them, looked at a piece at a
// time: "." and ".." below the root, then each name that is part of the
// drive.
class HostFolderDrive::FolderListing : public DirListing {
 public:
  FolderListing(HostFolderDrive& drive, std::shared_ptr<KeptFolder> kept, std::vector<DirEntry> dots)
      : drive_(drive), kept_(std::move(kept)), dots_(std::move(dots)) {}

  bool next(DirEntry& entry) override {
    if (dot_ < dots_.size()) {
      entry = dots_[dot_++];
      return true;
    }
    while (kept_->given == kept_->piece.size()) {
      if (!drive_.list_piece(kept_)) return false;
    }
    entry = kept_->piece[kept_->given++].entry;
    return true;
  }

 private:
  HostFolderDrive& drive_;
  std::shared_ptr<KeptFolder> kept_;
  std::vector<DirEntry> dots_;
  size_t dot_ = 0;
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
      aliases_(std::make_shared<SortedStore>()),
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

std::shared_ptr<const SortedRun> HostFolderDrive::read_names_of(int folder) {
  struct stat st {};
  if (fstat(folder, &st) != 0) return nullptr;
  ++folder_reads_;
  SortedStore names(StoreUse::in_order);
  if (!read_names(folder, &names, nullptr)) return nullptr;
  return FolderAliases(aliases_, folder_key(host_key(st))).names_for(names);
}

std::optional<std::string> HostFolderDrive::host_name_for(int folder, const std::string& dos_name) {
  struct stat st {};
  if (fstat(folder, &st) != 0) return std::nullopt;
  const FolderAliases aliases(aliases_, folder_key(host_key(st)));
  if (auto host = aliases.host_name_of(dos_name)) return host;
  if (!read_names_of(folder)) return std::nullopt;
  return aliases.host_name_of(dos_name);
}

// Steps from the folder on top of the stack to the entry a DOS name stands
// for. A DOS name stands for the host name it was given all through the
// run; one not given yet may belong to a name that came since the folder
// was read, so the folder is read again for it.
FollowResult HostFolderDrive::enter(FdStack& stack, const std::string& dos_name, HostTarget& target,
                                    bool& listed) {
  listed = false;
  const auto host = host_name_for(stack.top(), dos_name);
  if (!host) return FollowResult::missing;
  FdStack trial = stack;
  const FollowResult result = follow_beneath(trial, *host, root_real_, target);
  if (result == FollowResult::found) stack = std::move(trial);
  // Something of that name is there, if only a link to nothing: nothing is
  // made in its place.
  struct stat st {};
  listed = result != FollowResult::missing || fstatat(stack.top(), host->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  return result;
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

// What a name of a folder being listed leads to, from its status (looked up
// in `known`), and its hidden and system bits. A plain file or a folder on
// the folder's own file system is taken as its status shows it; a folder on
// another one (a mount point) and a link are followed with every check.
FollowResult HostFolderDrive::listed_target(const FdStack& folder, const struct stat& folder_st,
                                            const std::string& name, const NameStatus& known, HostTarget& target,
                                            uint8_t& hidden, bool& named_here) const {
  named_here = false;
  if (known.status_error != 0) return FollowResult::missing;
  const struct stat& st = known.st;
  if (S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && st.st_dev == folder_st.st_dev)) {
    target.name = S_ISREG(st.st_mode) ? name : std::string();
    target.st = st;
    hidden = hidden_system_named(folder.top(), name, st, &known);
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
  std::unique_ptr<DirListing> listed;
  if (const DosError e = listing(directory, listed); e != DosError::none) return e;
  entries.clear();
  for (DirEntry entry; listed->next(entry);) entries.push_back(std::move(entry));
  return DosError::none;
}

DosError HostFolderDrive::listing(const DosPath& directory, std::unique_ptr<DirListing>& listing) {
  forget_kept_folder();
  Located here(root_);
  if (locate(directory, here) != DosError::none || !here.target.name.empty()) return DosError::path_not_found;
  auto names = read_names_of(here.stack.top());
  if (!names) return dos_error_from_errno(errno, DosError::path_not_found);
  auto kept = std::make_shared<KeptFolder>(here.stack, std::move(names));
  kept->path = directory;
  kept->key = host_key(here.target.st);
  kept->folder_st = here.target.st;
  kept->chain = here.chain;
  kept->next = RunCursor(kept->names, {});
  std::vector<DirEntry> dots;
  if (!directory.empty()) {
    // As on a DOS disk, "." and ".." carry the directory bit alone, whatever
    // the bits of the folder itself.
    for (const char* name : {".", ".."}) {
      DirEntry entry;
      entry.name = name;
      entry.attributes = ATTR_DIRECTORY;
      dos_stamp(here.target.st.st_mtim.tv_sec, entry.time, entry.date);
      dots.push_back(std::move(entry));
    }
  }
  kept_ = kept;
  listing = std::make_unique<FolderListing>(*this, std::move(kept), std::move(dots));
  return DosError::none;
}

// The next names of the folder are looked at: where each leads, its status
// and DOS attributes. The folder being listed is the one kept, and its
// files of the piece are read ahead.
bool HostFolderDrive::list_piece(const std::shared_ptr<KeptFolder>& kept) {
  if (!kept->next.valid()) return false;
  kept->piece.clear();
  kept->ahead.clear();
  kept->given = 0;
  if (!name_lookups_) {
    name_lookups_ = std::make_unique<NameLookups>(
        read_ahead_mode_ == ReadAheadMode::off ? 0 : NameLookups::helpers_for_this_machine());
  }
  // The names are looked up as many at a time as the piece may still take:
  // every name but those left out gives an entry.
  std::vector<std::string> host_names;
  std::vector<std::string> dos_names;
  std::vector<NameStatus> known;
  while (kept->next.valid() && kept->piece.size() < LISTING_PIECE) {
    host_names.clear();
    dos_names.clear();
    for (; kept->next.valid() && host_names.size() < LISTING_PIECE - kept->piece.size(); kept->next.next()) {
      host_names.emplace_back(kept->next.key());
      dos_names.emplace_back(kept->next.value());
    }
    name_lookups_->look_up(kept->stack.top(), kept->folder_st.st_dev, host_names, without_user_attributes_, known);
    for (size_t i = 0; i < host_names.size(); ++i) {
      const std::string& host_name = host_names[i];
      HostTarget target;
      uint8_t hidden = 0;
      bool named_here = false;
      if (listed_target(kept->stack, kept->folder_st, host_name, known[i], target, hidden, named_here) !=
              FollowResult::found ||
          !part_of_drive(target, kept->chain)) {
        continue;
      }
      PieceEntry entry{entry_for(std::move(dos_names[i]), hidden, target), host_name, std::nullopt};
      if (host_name != entry.entry.name) entry.entry.own_name = host_name;
      if (named_here && !target.name.empty()) {
        const struct stat& st = target.st;
        entry.file = ListedFile{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, st.st_nlink, st.st_mode};
        kept->ahead.push_back(static_cast<uint32_t>(kept->piece.size()));
      }
      kept->piece.push_back(std::move(entry));
    }
  }
  const bool first_piece = kept->pieces++ == 0 || kept_ != kept;
  if (kept_ != kept) forget_kept_folder();
  kept_ = kept;
  read_piece_ahead(first_piece);
  return true;
}

// The walk opens a folder's files in the order of its listing, right after
// they are listed: they are opened and their first bytes read ahead of it
// in that order.
void HostFolderDrive::read_piece_ahead(bool first_piece) {
  if (read_ahead_mode_ == ReadAheadMode::off) return;
  if (!read_ahead_) read_ahead_ = ReadAhead::make(read_ahead_mode_);
  if (!read_ahead_) return;
  auto names = std::make_shared<std::vector<std::string>>();
  std::vector<FileToRead> order;
  names->reserve(kept_->ahead.size());
  order.reserve(kept_->ahead.size());
  for (const uint32_t i : kept_->ahead) {
    order.push_back({static_cast<uint32_t>(names->size()), static_cast<uint64_t>(kept_->piece[i].file->size)});
    names->push_back(kept_->piece[i].host_name);
  }
  if (first_piece) {
    read_ahead_->start(kept_->stack.top_held(), std::move(names), std::move(order));
  } else {
    read_ahead_->more(std::move(names), std::move(order));
  }
}

// What was read ahead of a file of the kept folder's piece, when it is
// still the file listed. It was opened by its name after the listing, not
// following a link; the file it opened is the one listed when it is now the
// same inode, unchanged (size, times of the last change to its content and
// its status) and linked as often: taking a name from it or giving it one
// moves its status time and its count of links, so its name still leads to
// it, and the bytes read in between are its bytes. Otherwise the file is
// opened as if nothing had been read ahead.
std::optional<ReadAheadFile> HostFolderDrive::take_read_ahead(size_t index, const struct stat& listed) {
  if (!read_ahead_) return std::nullopt;
  const auto& ahead = kept_->ahead;
  const auto at = std::lower_bound(ahead.begin(), ahead.end(), index);
  if (at == ahead.end() || *at != index) return std::nullopt;
  auto file = read_ahead_->take(static_cast<size_t>(at - ahead.begin()));
  if (!file) return std::nullopt;
  struct stat now {};
  if (fstat(file->fd.get(), &now) != 0 || !S_ISREG(now.st_mode) || !same_file(now, listed) ||
      now.st_nlink != listed.st_nlink) {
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
  std::vector<std::string> leftovers;
  if (!read_names(folder, nullptr, &leftovers)) return;
  for (const auto& name : leftovers) {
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
  ReplacedHook replaced = [table = attribute_table_, old_key](const Replaced& done) {
    if (!old_key) return;
    const auto kept = table->find(*old_key);
    if (kept == table->end()) return;
    const uint8_t bits = kept->second;
    table->erase(kept);
    (*table)[host_key(done.file)] = bits;
  };
  return make_host_replacement(folder.top(), name, loaded ? &*loaded : nullptr, std::move(replaced), file);
}

// A file of the kept folder's piece that its listing found named there:
// opened from the folder's descriptor, not followed (a name that became a
// link since is refused here and looked up afresh). Its status is the
// listing's, which is also what a rewrite of it checks the file against.
// The walk opens the entry it was just given, so the piece is searched from
// there.
bool HostFolderDrive::open_listed(const DosPath& path, std::unique_ptr<DosFile>& file) {
  if (!kept_ || path.size() != kept_->path.size() + 1 ||
      !std::equal(kept_->path.begin(), kept_->path.end(), path.begin())) {
    return false;
  }
  const auto& piece = kept_->piece;
  const size_t from = kept_->given > 0 ? kept_->given - 1 : 0;
  size_t index = piece.size();
  for (size_t n = 0; n < piece.size() && index == piece.size(); ++n) {
    const size_t i = (from + n) % piece.size();
    if (piece[i].entry.name == path.back()) index = i;
  }
  if (index == piece.size() || !piece[index].file) return false;
  const std::string& name = piece[index].host_name;
  const ListedFile& listed = *piece[index].file;
  struct stat st {};
  st.st_dev = listed.device;
  st.st_ino = listed.inode;
  st.st_size = listed.size;
  st.st_mtim = listed.modified;
  st.st_ctim = listed.changed;
  st.st_nlink = listed.links;
  st.st_mode = listed.mode;
  if (auto ahead = take_read_ahead(index, st)) {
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
  if (!read_names_of(root_->get())) return {};
  const auto dos_name = FolderAliases(aliases_, folder_key(root_key_)).dos_name_of(host_name);
  if (!dos_name) return {};
  FdStack stack(root_);
  HostTarget target;
  if (follow_beneath(stack, host_name, root_real_, target) != FollowResult::found ||
      !part_of_drive(target, {root_key_})) {
    return {};
  }
  return *dos_name;
}

std::unique_ptr<DosDrive> make_host_folder_drive(const std::string& folder, bool read_only, std::string& error,
                                                 ReadAheadMode read_ahead) {
  return HostFolderDrive::open_folder(folder, read_only, error, read_ahead);
}

}  // namespace rs
