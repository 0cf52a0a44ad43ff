#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/unique_fd.h"
#include "platform/services/original_keeper.h"

namespace rs {

// The folder of --backup, where the originals of what a repair overwrites go
// under paths that mirror where they lie on the host:
//
//   a host file /home/ann/games/X.COM      DIR/home/ann/games/X.COM
//   a file in an image /d/hd.img           DIR/d/hd.img/partition-1/GAMES/X.COM
//     (partition 1; a floppy has no partition folder)
//   a sector of the image /d/hd.img        DIR/d/hd.img.boot-N.bak
//
// A name already there is never replaced: the copy takes the first free one
// of NAME.1, NAME.2 ... A copy carries its original's times. A file inside
// the backup folder itself is not copied (and so not rewritten): the copies
// stay as they were made.
class BackupFolder : public OriginalKeeper {
 public:
  // Makes the folder when it is not there. Nothing, with an error line, when
  // it cannot be used.
  static std::unique_ptr<BackupFolder> open(const std::string& folder, std::string& error);

  // The folder's real path.
  const std::string& real_path() const { return root_real_; }
  // It held the tag of a folder of copies (backup_tag.h) when it was opened,
  // or nothing at all: a folder the program may take as its own.
  bool tagged_or_empty() const { return tagged_or_empty_; }
  // Puts the tag into the folder, where it is not there yet; false with the
  // error line when it cannot be written.
  bool tag(std::string& error) const;

  bool keep_file(const std::optional<HostPlace>& place, const DosPath& names, const FileOriginal& original,
                 std::string& kept_at, std::string& why) override;
  bool keep_sector(const std::string& image, std::span<const uint8_t, SECTOR_BYTES> sector) override;

 private:
  BackupFolder(UniqueFd root, std::string root_real, bool tagged_or_empty)
      : root_(std::move(root)), root_real_(std::move(root_real)), tagged_or_empty_(tagged_or_empty) {}

  bool inside(const std::string& host_path) const;
  UniqueFd folder_at(const std::vector<std::string>& names, std::string& why) const;

  UniqueFd root_;
  std::string root_real_;
  bool tagged_or_empty_;
};

}  // namespace rs
