#pragma once

#include <memory>
#include <string>

#include "host/containers/archive_content.h"
#include "host/containers/container_format.h"
#include "host/containers/expansion_budget.h"
#include "platform/storage/sector_store.h"

namespace rs {

// A file that the DOS COMPRESS tools made (SZDD or KWAJ, `format`), through
// libmspack, as a folder holding the expanded file under its own name:
// "SETUP.EX_" holds "SETUP.EXE", with the letter the header keeps in place
// of the "_", or the name a KWAJ header keeps.
ContentRead read_compressed_file(std::shared_ptr<SectorStore> file, const std::string& file_name,
                                 ContainerFormat format, ExpansionBudget& budget);

}  // namespace rs
