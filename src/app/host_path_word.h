#pragma once

#include <string>

namespace rs {

class Pc;

// A DOS word that is a host path (it starts with "/", "./", "../" or "~") is
// mounted on a free drive letter and replaced by that drive's DOS path: a
// folder on the first free letter from D: ("D:\"), a file through a drive
// over its folder ("D:\NAME" with its DOS name), a floppy image on A: or B:
// and a hard-disk image from D: (see disk_image_kind). The root folder "/"
// is refused, and a lone "/" is a switch word. Returns false with an
// error line when the path cannot be mounted; true with a line in `error`
// for an image mounted whose files cannot be reached. Other words are left
// as they are and give true.
bool mount_host_path_word(Pc& machine, std::string& word, std::string& error);

}  // namespace rs
