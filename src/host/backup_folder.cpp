#include "host/backup_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "host/copy_access.h"
#include <dirent.h>

#include "host/images/sector_backup.h"
#include "host/whole_transfer.h"
#include "platform/cp437.h"
#include "platform/services/backup_tag.h"

namespace rs {

namespace {

// Far more copies of one file than any number of runs makes; past them the
// folder is taken to be unusable rather than searched on.
constexpr int MOST_COPIES = 10000;
constexpr mode_t FOLDER_MODE = 0700;

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The names of an absolute host path, from the root.
std::vector<std::string> path_names(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& part : std::filesystem::path(path).relative_path()) names.push_back(part.string());
  return names;
}

// DOS names are code page 437.
std::string host_name(std::string_view dos_name) {
  std::string name;
  for (const char c : dos_name) {
    const auto code = static_cast<uint8_t>(c);
    if (code < 0x80) {
      name += c;
    } else {
      name += CP437_UTF8[code];
    }
  }
  return name;
}

bool usable_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Where a file's copy goes, from the backup folder: its host path, or its
// image, the partition and its names in the image.
// The names of a DOS path below a container: "GAMES\\FIX.COM".
DosPath inside_names(std::string_view inside) {
  DosPath names;
  size_t start = 0;
  while (start <= inside.size()) {
    const size_t end = std::min(inside.find('\\', start), inside.size());
    if (end > start) names.emplace_back(inside.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

bool mirrored_names(const std::optional<HostPlace>& place, const DosPath& names, std::vector<std::string>& mirror,
                    std::string& why) {
  if (!place || (place->path.empty() && place->image.empty())) {
    why = "the drive has no host file behind it";
    return false;
  }
  // A file inside a container the walk met (a disk image) lies below that
  // container's host file, or below the image's root, as `inside` names it.
  DosPath below = names;
  if (!place->inside.empty()) below = inside_names(place->inside);
  if (place->image.empty()) {
    mirror = path_names(place->path);
    if (!place->inside.empty()) {
      for (const auto& name : below) mirror.push_back(host_name(name));
    }
  } else {
    mirror = path_names(place->image);
    if (place->partition > 0) {
      mirror.push_back("partition-" + std::to_string(place->partition));
    } else if (place->offset > 0) {
      mirror.push_back("offset-" + std::to_string(place->offset));
    }
    for (const auto& name : below) mirror.push_back(host_name(name));
  }
  for (const auto& name : mirror) {
    if (!usable_name(name)) {
      why = "the name '" + name + "' cannot be mirrored";
      return false;
    }
  }
  if (mirror.empty()) {
    why = "the file has no name to mirror";
    return false;
  }
  return true;
}

timespec host_timespec(const HostTime& time) {
  return {static_cast<time_t>(time.seconds), static_cast<long>(time.nanoseconds)};
}

// A DOS entry's date and time are local; mktime tells the host's moment.
timespec dos_timespec(const DosFileStamp& stamp) {
  std::tm t{};
  t.tm_year = 80 + (stamp.date >> 9);
  t.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
  t.tm_mday = stamp.date & 0x1F;
  t.tm_hour = stamp.time >> 11;
  t.tm_min = (stamp.time >> 5) & 0x3F;
  t.tm_sec = (stamp.time & 0x1F) * 2;
  t.tm_isdst = -1;
  return {std::mktime(&t), 0};
}

// Access and modification times for futimens; false for a drive that keeps none.
bool copy_times(const FileTimes& times, timespec (&out)[2]) {
  if (const auto* host = std::get_if<HostFileTimes>(&times)) {
    out[0] = host_timespec(host->accessed);
    out[1] = host_timespec(host->modified);
    return true;
  }
  if (const auto* dos = std::get_if<DosFileStamp>(&times)) {
    out[0] = out[1] = dos_timespec(*dos);
    return true;
  }
  return false;
}

// The copy, whole and on the disk with its times and access, under a name of
// its own. It is made for its user alone and given its access once written.
bool write_copy(int folder, const std::string& name, const FileOriginal& original, const HostFileAccess& access,
                std::string& written, std::string& why) {
  for (int n = 0; n < MOST_COPIES; ++n) {
    const std::string candidate = n == 0 ? name : name + "." + std::to_string(n);
    UniqueFd fd(openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno == EEXIST) continue;
    if (!fd) {
      why = system_error("cannot make " + candidate);
      return false;
    }
    timespec times[2];
    const bool done = write_all(fd.get(), original.bytes) && give_access(fd.get(), access) &&
                      (!copy_times(original.times, times) || futimens(fd.get(), times) == 0) &&
                      fsync(fd.get()) == 0 && ::close(fd.release()) == 0;
    if (done) {
      fsync(folder);
      written = candidate;
      return true;
    }
    why = system_error("cannot write " + candidate);
    unlinkat(folder, candidate.c_str(), 0);
    return false;
  }
  why = "every name from " + name + " to " + name + "." + std::to_string(MOST_COPIES - 1) + " is taken";
  return false;
}

// The host file that holds what a copy is made of: the file itself, an image
// or the outermost container.
std::string holding_file(const std::optional<HostPlace>& place) {
  if (!place) return {};
  return place->image.empty() ? place->path : place->image;
}

// Every folder of the path that is not there yet, made for the user alone:
// the copies in it are no one else's business.
void make_folders(const std::string& folder) {
  std::filesystem::path made;
  for (const auto& part : std::filesystem::path(folder)) {
    made /= part;
    mkdir(made.c_str(), FOLDER_MODE);
  }
}

constexpr const char* TAG_TEXT =
    "\n"
    "This folder holds the originals of files and boot sectors that retroscan\n"
    "kept (--backup) before its repairs rewrote them. retroscan scans what lies\n"
    "below a folder that holds this file, and never repairs anything there.\n";

// The tag's first line, as a program that checks it reads it.
bool holds_tag(int folder) {
  UniqueFd fd(openat(folder, std::string(BACKUP_TAG_NAME).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string first(BACKUP_TAG_LINE.size() + 1, '\0');
  const ssize_t n = pread(fd.get(), first.data(), first.size(), 0);
  if (n < static_cast<ssize_t>(BACKUP_TAG_LINE.size())) return false;
  first.resize(static_cast<size_t>(n));
  return first.starts_with(BACKUP_TAG_LINE) &&
         (first.size() == BACKUP_TAG_LINE.size() || first.back() == '\n' || first.back() == '\r');
}

bool holds_nothing(int folder) {
  const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  DIR* listing = copy < 0 ? nullptr : fdopendir(copy);
  if (!listing) {
    if (copy >= 0) ::close(copy);
    return false;
  }
  bool empty = true;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") empty = false;
  }
  closedir(listing);
  return empty;
}

}  // namespace

std::unique_ptr<BackupFolder> BackupFolder::open(const std::string& folder, std::string& error) {
  make_folders(folder);
  UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) {
    error = system_error("--backup " + folder + ": cannot use the folder");
    return nullptr;
  }
  std::unique_ptr<char, void (*)(void*)> real(realpath(folder.c_str(), nullptr), std::free);
  if (!real) {
    error = system_error("--backup " + folder + ": cannot find its real path");
    return nullptr;
  }
  const bool own = holds_tag(root.get()) || holds_nothing(root.get());
  return std::unique_ptr<BackupFolder>(new BackupFolder(std::move(root), real.get(), own));
}

bool BackupFolder::tag(std::string& error) const {
  if (holds_tag(root_.get())) return true;
  const std::string name(BACKUP_TAG_NAME);
  UniqueFd fd(openat(root_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  const std::string text = std::string(BACKUP_TAG_LINE) + TAG_TEXT;
  if (!fd || !write_all(fd.get(), {reinterpret_cast<const uint8_t*>(text.data()), text.size()})) {
    error = system_error("--backup: cannot write " + root_real_ + "/" + name);
    return false;
  }
  return true;
}

bool BackupFolder::inside(const std::string& host_path) const {
  if (host_path.empty()) return false;
  const std::string folder = root_real_ == "/" ? root_real_ : root_real_ + "/";
  return host_path.starts_with(folder);
}

// Each folder on the way is made where it is missing, and never reached
// through a symbolic link.
UniqueFd BackupFolder::folder_at(const std::vector<std::string>& names, std::string& why) const {
  UniqueFd folder(fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
  std::string path = root_real_;
  for (const auto& name : names) {
    path += "/" + name;
    if (mkdirat(folder.get(), name.c_str(), FOLDER_MODE) != 0 && errno != EEXIST) {
      why = system_error("cannot make the folder " + path);
      return {};
    }
    UniqueFd next(openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      why = system_error("cannot open the folder " + path);
      return {};
    }
    folder = std::move(next);
  }
  return folder;
}

bool BackupFolder::keep_file(const std::optional<HostPlace>& place, const DosPath& names,
                             const FileOriginal& original, std::string& kept_at, std::string& why) {
  if (place && (inside(place->path) || inside(place->image))) {
    why = "the file lies in the backup folder itself";
    return false;
  }
  std::vector<std::string> mirror;
  if (!mirrored_names(place, names, mirror, why)) return false;
  const std::string leaf = mirror.back();
  mirror.pop_back();
  const UniqueFd folder = folder_at(mirror, why);
  if (!folder) return false;
  std::string written;
  const HostFileAccess access = original.access.value_or(copy_access_of(holding_file(place)));
  if (!write_copy(folder.get(), leaf, original, access, written, why)) return false;
  kept_at = root_real_;
  for (const auto& name : mirror) kept_at += "/" + name;
  kept_at += "/" + written;
  return true;
}

bool BackupFolder::keep_sector(const std::string& image, std::span<const uint8_t, SECTOR_BYTES> sector) {
  std::vector<std::string> mirror = path_names(image);
  if (mirror.empty()) return false;
  const std::string name = mirror.back();
  mirror.pop_back();
  std::string why;
  const UniqueFd folder = folder_at(mirror, why);
  return folder && keep_sector_copy(folder.get(), name, sector, copy_access_of(image));
}

}  // namespace rs
