#include "app/host_path_word.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/command_words.h"
#include "host/folder/folder_drive.h"
#include "host/folder/make_folder_drive.h"
#include "host/images/image_drive.h"
#include "host/images/image_file_kind.h"
#include "platform/pc.h"

namespace rs {

namespace {

// Words the switch reading takes whole ("/s", "/a/d", "//", "/-", "/a/", a
// lone "/"): every second character from the first is a prefix, so none of
// the word is left for the walk. They are switches, whatever the host holds.
bool switch_word(std::string_view word) {
  for (size_t i = 0; i < word.size(); i += 2) {
    if (word[i] != '/' && word[i] != '-') return false;
  }
  return !word.empty();
}

// "~/" is the home folder; a "~" before anything else is a DOS name
// ("~TMP.COM").
bool expand_home(const std::string& word, std::string& path, std::string& error) {
  if (!word.starts_with("~/")) {
    path = word;
    return true;
  }
  std::string home;
  if (const char* variable = std::getenv("HOME"); variable && *variable) {
    home = variable;
  } else if (const passwd* entry = getpwuid(getuid())) {
    home = entry->pw_dir;
  } else {
    error = "cannot find the home folder for " + word;
    return false;
  }
  path = home + word.substr(1);
  return true;
}

// The whole Linux file system is never a drive: a walk over it would read
// every disk of the machine.
bool host_root(const HostFolderDrive& drive) {
  struct stat st {};
  return stat("/", &st) == 0 && drive.root_key() == host_key(st);
}

// The letter of a folder drive over `folder`: one already mounted over the
// same folder, or a new one on the first free letter from D:.
char folder_letter(Pc& machine, const std::string& folder, PathWordMount& mount, HostFolderDrive*& drive) {
  std::string& error = mount.error;
  auto opened = HostFolderDrive::open_folder(folder, false, error);
  if (!opened) return 0;
  if (host_root(*opened)) {
    error = "the root folder / cannot be a drive; name a folder below it";
    return 0;
  }
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    auto* mounted = dynamic_cast<HostFolderDrive*>(machine.dos.drive(letter));
    if (mounted && !mounted->read_only() && mounted->root_key() == opened->root_key()) {
      drive = mounted;
      return letter;
    }
  }
  const char letter = machine.dos.first_free_letter('D');
  if (!letter) {
    error = "no free drive letter for " + folder;
    return 0;
  }
  drive = opened.get();
  machine.dos.mount(letter, std::move(opened));
  return letter;
}

bool mount_image_word(Pc& machine, DiskImageKind kind, const std::string& path, std::string& word,
                      PathWordMount& mount) {
  char letter = 0;
  if (kind == DiskImageKind::floppy) {
    letter = !machine.dos.drive('A') ? 'A' : !machine.dos.drive('B') ? 'B' : 0;
  } else {
    letter = machine.dos.first_free_letter('D');
  }
  if (!letter) {
    mount.error = "no free drive letter for " + word;
    return false;
  }
  mount.image = mount_image_file(machine, letter, path, false);
  if (!mount.image.mounted) {
    mount.error = mount.image.lines.empty() ? "" : mount.image.lines.front();
    return false;
  }
  word = std::string(1, letter) + ":\\";
  return true;
}

// A single file is reached through a drive over its folder.
bool mount_file_word(Pc& machine, const std::string& path, std::string& word, PathWordMount& mount) {
  std::string& error = mount.error;
  std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), std::free);
  if (!real) {
    error = "cannot find " + word + ": " + std::strerror(errno);
    return false;
  }
  const std::string full = real.get();
  const size_t slash = full.rfind('/');
  const std::string folder = slash == 0 ? "/" : full.substr(0, slash);
  HostFolderDrive* drive = nullptr;
  const char letter = folder_letter(machine, folder, mount, drive);
  if (!letter) return false;
  const std::string name = drive->dos_name_of(full.substr(slash + 1));
  if (name.empty()) {
    error = word + " cannot be reached as a DOS file";
    return false;
  }
  word = std::string(1, letter) + ":\\" + name;
  return true;
}

}  // namespace

bool mount_listed_path(Pc& machine, const std::string& path, std::string& word, std::string& error) {
  PathWordMount mount;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    error = "cannot find " + path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    HostFolderDrive* drive = nullptr;
    const char letter = folder_letter(machine, path, mount, drive);
    error = mount.error;
    if (!letter) return false;
    word = std::string(1, letter) + ":\\";
    return true;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + " is neither a folder nor a file";
    return false;
  }
  word = path;
  const bool mounted = mount_file_word(machine, path, word, mount);
  error = mount.error;
  return mounted;
}

bool mount_host_path_word(Pc& machine, std::string& word, PathWordMount& mount) {
  std::string& error = mount.error;
  if (!starts_like_host_path(word) || switch_word(word)) return true;
  std::string path;
  if (!expand_home(word, path, error)) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // What names nothing on the host is a DOS word, as "/ad" is. A word that
    // only a host path starts so was meant as one: the user is told.
    if (errno == ENOENT || errno == ENOTDIR) {
      if (!word.starts_with('/')) mount.note = word + ": nothing on this machine has that name, so it is a DOS path";
      return true;
    }
    error = "cannot find " + word + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    HostFolderDrive* drive = nullptr;
    const char letter = folder_letter(machine, path, mount, drive);
    if (!letter) return false;
    word = std::string(1, letter) + ":\\";
    return true;
  }
  if (!S_ISREG(st.st_mode)) {
    error = word + " is neither a folder nor a file";
    return false;
  }
  const DiskImageKind kind = image_file_kind(path);
  if (kind != DiskImageKind::none) return mount_image_word(machine, kind, path, word, mount);
  return mount_file_word(machine, path, word, mount);
}

}  // namespace rs
