#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/folder/dos_attrib.h"

namespace rs {

// The value of the DOS attribute of `name` in `folder` (the folder itself
// when it is empty), looked up from the folder's descriptor, not following a
// link; -1 with errno where there is none or it cannot be read.
ssize_t read_dos_attrib(int folder, const std::string& name, std::span<uint8_t> value);

// What the look-ups of a name of a folder being listed answered: its status,
// not following a link, and for a file or a folder on the folder's own file
// system (what is taken as its status shows it) its DOS attribute.
struct NameStatus {
  int status_error = 0;  // errno of the status call; 0 where it answered
  struct stat st {};
  bool attribute_asked = false;
  ssize_t attribute_length = -1;
  int attribute_error = 0;
  std::array<uint8_t, DOS_ATTRIB_BYTES> attribute{};
};

// One name's look-ups in `folder`, whose device is `folder_device`; the
// attribute is not asked on the devices of `without`.
void name_status_look_up(int folder, dev_t folder_device, const std::string& name, std::span<const dev_t> without,
                         NameStatus& into);

// Makes the look-ups of many names of one folder at once, shared between the
// caller's thread and a few helper threads: a folder whose inodes are not in
// memory has them read side by side, and one that is has its calls spread
// over several cores. Without helpers, or for a few names, the caller makes
// them all itself, one name after another.
class NameLookups {
 public:
  explicit NameLookups(size_t helpers);
  ~NameLookups();
  NameLookups(const NameLookups&) = delete;
  NameLookups& operator=(const NameLookups&) = delete;

  // The helper threads a drive's listing gets: one fewer than the cores it
  // may run on, at most HELPERS_MOST.
  static size_t helpers_for_this_machine();
  static constexpr size_t HELPERS_MOST = 3;
  // Fewer names than this are looked up by the caller alone.
  static constexpr size_t SHARED_FROM = 16;

  size_t helpers() const { return threads_.size(); }
  // The answers for `names`, in their order, into `into`.
  void look_up(int folder, dev_t folder_device, std::span<const std::string> names, std::span<const dev_t> without,
               std::vector<NameStatus>& into);

 private:
  // The names looked up now; every field is the mutex's.
  struct Batch {
    int folder = -1;
    dev_t device = 0;
    std::span<const std::string> names;
    std::span<const dev_t> without;
    NameStatus* into = nullptr;
    size_t next = 0;      // the first name not taken yet
    size_t finished = 0;  // names answered
  };
  static constexpr size_t NAMES_TAKEN = 8;

  void work();
  // Takes and answers names of the batch of `generation` until none is left.
  void work_through(uint64_t generation);

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable batch_done_;
  Batch batch_;
  uint64_t generation_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace rs
