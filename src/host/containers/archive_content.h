#pragma once

#include <memory>
#include <string>

#include "host/containers/expansion_budget.h"
#include "platform/services/container_reader.h"
#include "platform/storage/sector_store.h"

namespace rs {

// The entry load limit of the file image: a larger entry is listed but its
// bytes are kept only when it is itself a container.
inline constexpr uint64_t ENTRY_LOAD_LIMIT = 655'359;

struct ContentRead {
  std::unique_ptr<DosDrive> drive;  // none when nothing could be read
  ContainerRead read = ContainerRead::whole;
};

// Reads an archive, or a file that gzip, bzip2, xz and the like compressed,
// through libarchive in one pass: its tree of files and the bytes of those
// the walk may load, in a spool. `file_name` (the container's DOS name) names
// the one file a compressed file holds. Reading stops where the budget runs
// out (cut short) or at damage; what was read before stays.
ContentRead read_archive(std::shared_ptr<SectorStore> file, const std::string& file_name, ExpansionBudget& budget);

}  // namespace rs
