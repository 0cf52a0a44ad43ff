#pragma once

#include <string>
#include <vector>

#include "host/images/image_drive.h"

namespace rs {

class Pc;

// What mounting a host path word did.
struct PathWordMount {
  std::string error;  // why the word could not be mounted
  std::string note;   // why a word that starts as a host path was left a DOS word
  ImageMount image;   // what an image it names mounted: its drives, remarks and map line
};

// A DOS word is a host path when it starts with "./", "../", "~/" or "/"
// and names something that exists, and the switch reading does not take it
// whole ("/s", "/a/d", "//", a lone "/"). It is mounted on a free drive
// letter and replaced by that drive's DOS path: a folder on the first free
// letter from D: ("D:\"), a file through a drive over its folder ("D:\NAME"
// with its DOS name), a floppy image on A: or B: and a hard-disk image from
// D:, every FAT partition of it on a letter of its own, the word its first
// one's (see image_file_kind). The root folder is refused. Returns false
// with an error line when the path cannot be mounted; true with lines in the
// image's remarks for an image whose files (or some of them) cannot be
// reached. Other words are left as they are and give true; one that starts
// with "./", "../" or "~/" but names nothing gets a note.
bool mount_host_path_word(Pc& machine, std::string& word, PathWordMount& mount);

// A host path read from a list (--files-from) is mounted as a path word is,
// except that every file that is no folder, disk images among them, is
// reached through a drive over its folder: the walk meets an image or an
// archive there as it meets one in a folder. `word` becomes its DOS path.
// False with the error line when it cannot be mounted.
bool mount_listed_path(Pc& machine, const std::string& path, std::string& word, std::string& error);

}  // namespace rs
