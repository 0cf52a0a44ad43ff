#pragma once

#include <array>
#include <string_view>

#include "host/containers/container_format.h"

namespace rs {

// How a program of the system reads an archive of one format: run on a copy
// of it in a private folder, it writes the archive's files there.
struct HelperReading {
  std::string_view format;   // for a person: "ARJ"
  std::string_view program;  // an absolute path
  std::array<std::string_view, 10> arguments;  // up to the first empty one
  std::string_view archive_name;  // of the copy, as the arguments name it
  // Where the helper writes the files, below its folder (so that none of
  // them takes the copy's place); empty for its folder itself, where the
  // copy's name is one no member's can be.
  std::string_view output_folder;
};

// An archive read by its helper (run_helper's walls and limits): every file
// it wrote becomes a file of the archive under its path, dated by its time of
// last change, with the bytes the walk may load (or all of one that is
// itself a container) kept in a spool, and counted against the budget (a
// larger file only as passed over). The helper's failure is damage, what it
// wrote before still there; a helper stopped at its output or file limit,
// or files past the budget, cut it short; a helper that cannot be run leaves
// the format not read, told with the reason.
ContainerContent open_with_helper(const ContainerSource& source, const HelperReading& reading);

}  // namespace rs
