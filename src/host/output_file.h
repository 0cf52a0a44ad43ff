#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "host/unique_fd.h"

namespace rs {

// Places the program must not write into: the folders and image files of
// drives mounted write-protected.
class ProtectedPlaces {
 public:
  void add_folder(const std::string& folder);
  void add_file(const std::string& file);

  // `path`'s folder (its links followed) lies inside a protected folder.
  bool holds_folder_of(const std::string& path) const;
  // The open file lies inside a protected folder, or is a protected file.
  bool holds(int fd) const;

 private:
  std::vector<std::string> folders_;  // real paths
  std::vector<std::pair<dev_t, ino_t>> files_;
};

// How a host file the program writes is opened: the report file, the
// printer file, the JSON records, the screen log, the memory written out.
struct OutputRequest {
  // The user gave the path with an option. Otherwise it is a name the
  // program chose (VIRUS.DAT, PRN.TXT in the folder it started in), which
  // may be anything anyone put there.
  bool named = false;
  // What the file held stays in front; otherwise it is emptied.
  bool append = false;
  // Where it may not lie; nothing for a file that may lie anywhere.
  const ProtectedPlaces* protect = nullptr;
};

// Opens a host file for writing, made when it is not there (0666 less the
// umask), for writes that each go whole to its end when it is added to.
//
// The file must be a regular file, reached without following a symbolic
// link: a link, a pipe or a device is refused, so that a name another
// program put there neither redirects the output nor makes the run wait for
// a reader. A path the user named may also be a character device or a pipe
// (/dev/null, /dev/stdout, the /dev/fd/N of a shell's >(...)), and its last
// name a symbolic link leading to one; never a link to a regular file, which
// is named by its own path. A pipe without a reader is refused at once.
// What lies in a protected place is refused before anything in it changes.
// Nothing, and the reason in a few words, when the file cannot be used.
UniqueFd open_output(const std::string& path, const OutputRequest& request, std::string& why);

}  // namespace rs
