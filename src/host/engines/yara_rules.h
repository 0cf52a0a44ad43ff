#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/services/signature_engine.h"

namespace rs {

// YARA rules, through libyara: each file is rule source or rules compiled by
// yarac (told by their content). Sources are compiled together, as yara
// compiles the files it is given, in the namespace "default". Rules see the
// subject as external variables: dos_path, host_path, kind ("EXE", "COM",
// "other", "sector", "memory") and boot_sector ("partition", "boot",
// "floppy", or empty). Nothing, with one line in `error`, when a file cannot
// be read or does not compile.
std::unique_ptr<SignatureEngine> load_yara_rules(const std::vector<std::string>& files, std::string& error);

}  // namespace rs
