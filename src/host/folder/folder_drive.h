#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/folder/folder_paths.h"
#include "host/folder/name_lookups.h"
#include "host/folder/short_names.h"
#include "host/read_ahead.h"
#include "host/spill/sorted_run.h"
#include "host/spill/sorted_store.h"
#include "platform/dos_types.h"

namespace rs {

// A host file or folder, whatever name it is reached by.
using HostKey = std::pair<dev_t, ino_t>;

inline HostKey host_key(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// A DOS drive over a host folder. Entries are listed in the order of their
// host names' bytes, "." and ".." first below the root; names that are not
// 8.3 show as stable short aliases. A folder's names are sorted and given
// their DOS names in a store that goes to disk past a small bound, and its
// entries are looked at a piece at a time as they are listed, so that a
// folder of a million files takes no more memory than a small one. Nothing outside the folder is reachable:
// symbolic links are followed only while they stay inside, and a link back
// to a folder on its own path (which would make an endless tree) is left out,
// as are devices, pipes and files of 4 GiB or more, which a DOS disk cannot
// hold, and the file systems the kernel fills with its own state (/proc,
// /sys, /dev and the like), which hold no files to scan.
class HostFolderDrive : public DosDrive {
 public:
  // Nothing, with an error line, when the folder cannot be opened. The files
  // of the folder last listed are read ahead as `read_ahead` says.
  static std::unique_ptr<HostFolderDrive> open_folder(
      const std::string& folder, bool read_only, std::string& error,
      ReadAheadMode read_ahead = read_ahead_mode_from_environment());
  ~HostFolderDrive() override;

  // The DOS name an entry of the folder itself shows under; empty when the
  // entry is not part of the drive.
  std::string dos_name_of(const std::string& host_name);
  HostKey root_key() const { return root_key_; }
  // How many times a folder's names were read from the host.
  uint64_t folder_reads() const { return folder_reads_; }
  bool read_only() const { return read_only_; }
  // What reads the files of a listed folder ahead; nothing before the first
  // listing or when nothing is read ahead.
  const ReadAhead* read_ahead() const { return read_ahead_.get(); }

  DosError allocation(DriveAllocation& answer) override;
  DosError list(const DosPath& directory, std::vector<DirEntry>& entries) override;
  DosError listing(const DosPath& directory, std::unique_ptr<DirListing>& listing) override;
  DosError get_attributes(const DosPath& path, uint8_t& attributes) override;
  DosError set_attributes(const DosPath& path, uint8_t attributes) override;
  DosError open(const DosPath& path, OpenMode mode, std::unique_ptr<DosFile>& file) override;
  // The real host path of the file or folder the DOS path leads to.
  std::optional<HostPlace> host_place(const DosPath& path) override;
  // Read without becoming the file last read; the file last read under this
  // name must still be that file.
  DosError read_original(const DosPath& path, FileOriginal& original) override;
  // The host file itself, written in place where it may be written.
  std::shared_ptr<SectorStore> file_store(const DosPath& path, bool writable) override;

 private:
  struct KeptFolder;
  class FolderListing;
  // The file last opened for reading: its folder, host name and status then.
  struct LoadedFile {
    HostKey folder;
    std::string name;
    struct stat st {};
  };
  // Where a DOS path leads on the host.
  struct Located {
    explicit Located(const std::shared_ptr<const UniqueFd>& root) : stack(root) {}
    FdStack stack;
    HostTarget target;           // a folder (name empty, on top of stack) or a file in the folder on top
    std::vector<HostKey> chain;  // the folders along the DOS path, the root first
  };
  // Hidden and system bits set during the run where the file system keeps no
  // user extended attributes.
  using AttributeTable = std::map<HostKey, uint8_t>;

  HostFolderDrive(UniqueFd root, std::string root_real, bool read_only, ReadAheadMode read_ahead);

  // The folder's names read afresh, each with its DOS name, in their order.
  std::shared_ptr<const SortedRun> read_names_of(int folder);
  // The host name of the folder's entry that a DOS name stands for; the
  // folder is read again only for a DOS name not given yet.
  std::optional<std::string> host_name_for(int folder, const std::string& dos_name);
  // Looks at the next piece of a folder being listed; false after its last.
  bool list_piece(const std::shared_ptr<KeptFolder>& kept);
  FollowResult listed_target(const FdStack& folder, const struct stat& folder_st, const std::string& name,
                             const NameStatus& known, HostTarget& target, uint8_t& hidden, bool& named_here) const;
  bool open_listed(const DosPath& path, std::unique_ptr<DosFile>& file);
  // The piece of the kept folder's files just listed is read ahead in order.
  void read_piece_ahead(bool first_piece);
  std::optional<ReadAheadFile> take_read_ahead(size_t index, const struct stat& listed);
  // After a change made through the drive, the kept listing may be out of date.
  void forget_kept_folder();
  FollowResult enter(FdStack& stack, const std::string& dos_name, HostTarget& target, bool& listed);
  DosError locate(const DosPath& path, Located& found);
  bool part_of_drive(const HostTarget& target, const std::vector<HostKey>& chain) const;
  DirEntry entry_for(std::string name, uint8_t hidden_system_bits, const HostTarget& target) const;
  uint8_t hidden_system(int folder, const HostTarget& target) const;
  uint8_t hidden_system_named(int folder, const std::string& name, const struct stat& st,
                              const NameStatus* known = nullptr) const;
  bool user_may_write(const struct stat& st) const;
  DosError change_mode(int folder, const std::string& name, const struct stat& st, bool read_only);
  DosError store_hidden_system(int folder, const HostTarget& target, uint8_t attributes);
  DosError change_attributes(int folder, const HostTarget& target, uint8_t attributes);
  // The file last read, `name` in `folder`, was changed by the drive itself:
  // its status now is the one a rewrite checks it against.
  void follow_own_change(int folder, const std::string& name);
  std::optional<struct stat> last_read_here(const FdStack& folder, const std::string& name) const;
  DosError open_for_writing(const FdStack& folder, const std::string& name, const HostTarget* existing,
                            OpenMode mode, std::unique_ptr<DosFile>& file);
  void remove_leftovers(int folder);

  std::shared_ptr<const UniqueFd> root_;
  std::string root_real_;
  HostKey root_key_;
  bool read_only_;
  uid_t user_;
  std::vector<gid_t> groups_;
  // Every folder's DOS names for the whole run: an alias never moves.
  std::shared_ptr<SortedStore> aliases_;
  uint64_t folder_reads_ = 0;
  std::optional<LoadedFile> last_read_;
  std::shared_ptr<AttributeTable> attribute_table_;
  // The folder being listed, held open with what the piece of its listing
  // looked at last found: the walk opens the files of a folder as they are
  // listed, and they are opened from here without their path being looked
  // up again.
  std::shared_ptr<KeptFolder> kept_;
  // File systems that keep no user extended attributes: they are not asked.
  mutable std::vector<dev_t> without_user_attributes_;
  // Folders whose leftovers were looked at for removal in this run.
  std::set<HostKey> leftovers_removed_;
  ReadAheadMode read_ahead_mode_;
  std::unique_ptr<ReadAhead> read_ahead_;
  // Where a listing's names are stated and their attributes looked up; made
  // at the first listing.
  std::unique_ptr<NameLookups> name_lookups_;
};

}  // namespace rs
