#pragma once

#include <linux/filter.h>

#include <vector>

#include "host/unique_fd.h"

namespace rs {

// The walls a child process raises around itself before it runs a program
// or a library on untrusted bytes. They are made before the fork, so that
// the child raises them by system calls alone.

// The version of Landlock the kernel has; 0 for none.
int landlock_version();

// A ruleset that lets writes, new names and removals happen only below
// `folder` (and writes to /dev/null), and leaves reading alone; none where
// the kernel has no Landlock.
UniqueFd landlock_writes_below(int folder);

// A ruleset under which nothing can be opened, made or removed by its path.
// What the child holds open stays usable, and so does a file that has no
// place in the file system (an unnamed file in memory), even opened again
// through /proc/self/fd. None where the kernel has no Landlock.
UniqueFd landlock_no_files();

// A system call filter that refuses every socket (and io_uring, which could
// make one) and ends a process that calls the kernel through another
// architecture's entry.
class SocketFilter {
 public:
  SocketFilter();
  // Puts the filter on the calling process, which must already be kept
  // from new privileges; 0, else the errno.
  int apply() const;

 private:
  std::vector<sock_filter> code_;
};

// Raises the walls in the calling process: no new privileges, the ruleset
// (unless `ruleset` is -1), then the filter. 0, else the errno of the step
// that failed.
int walls_raise(int ruleset, const SocketFilter& filter);

}  // namespace rs
