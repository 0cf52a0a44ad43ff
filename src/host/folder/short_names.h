#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/spill/sorted_run.h"
#include "host/spill/sorted_store.h"

namespace rs {

// True when a host name is an 8.3 name DOS accepts as it stands, letters in
// either case (DOS shows them upper-cased).
bool host_name_is_8_3(std::string_view name);

// The DOS names of one folder's entries, host_names sorted by their bytes:
// result[i] belongs to host_names[i]. A name that is already 8.3 keeps it,
// upper-cased; every other name, and the later of two names that differ only
// in case, gets a short alias such as LONGNA~1.TXT. The result depends only
// on the set of names, so the same folder gives the same aliases every time.
// An empty result means no alias was left (a million names with one stem).
std::vector<std::string> dos_names_for(std::span<const std::string> host_names);

// The DOS names of one folder for a whole run. The first listing gets what
// dos_names_for gives; after that a host name keeps the DOS name it was given
// (also while it is gone from the folder), and a name that appears later gets
// a DOS name never given before. So a listing taken again after another
// program changed the folder cannot move an alias onto another file.
//
// What was given is kept in a sorted store, which many folders can share
// (a drive's, an archive's), each under a key of its own: a folder of a
// million names holds them on disk, not in memory.
class FolderAliases {
 public:
  // Kept in a store of its own.
  FolderAliases();
  // Kept in `store` under `folder`, which is as long as the key of every
  // other folder kept there.
  FolderAliases(std::shared_ptr<SortedStore> store, std::string folder);

  // The DOS names of the host names that are the keys of `host_names` (what
  // follows `prefix` in the keys that start with it): a run of each host
  // name that got one and its DOS name, in the same order. A name gets none
  // where no alias was left (a million names with one stem). Nothing when
  // the disk refused what did not fit in memory.
  std::shared_ptr<const SortedRun> names_for(const SortedStore& host_names, std::string_view prefix = {});
  // result[i] belongs to host_names[i] (sorted by bytes); empty where no
  // alias was left.
  std::vector<std::string> names_for(std::span<const std::string> host_names);

  // The host name a DOS name was given to, and the DOS name a host name was
  // given, in this folder during the run.
  std::optional<std::string> host_name_of(std::string_view dos_name) const;
  std::optional<std::string> dos_name_of(std::string_view host_name) const;

 private:
  class GivenNow;
  std::string dos_key(std::string_view dos_name) const;
  std::string host_key(std::string_view host_name) const;
  bool taken(std::string_view dos_name, const GivenNow* now) const;
  void give(std::string_view host_name, const std::string& dos_name, SortedStore& given, GivenNow* now);

  std::shared_ptr<SortedStore> store_;
  std::string folder_;
};

}  // namespace rs
