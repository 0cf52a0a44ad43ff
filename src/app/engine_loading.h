#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/signature_engine.h"

namespace rs {

struct HostOptions;

// The signature engines a run was asked for, loaded before anything is
// scanned, and what the start record says of them.
struct LoadedEngines {
  std::vector<std::unique_ptr<SignatureEngine>> engines;
  nlohmann::ordered_json described = nlohmann::ordered_json::array();
};

// YARA's rules, then ClamAV's database or clamd. One line, and nothing
// loaded, when rules do not compile, the database does not load or clamd
// does not answer. With `tell_waits`, a line on standard error says that a
// ClamAV database is being loaded, which may take tens of seconds.
std::string load_engines(const HostOptions& options, bool tell_waits, LoadedEngines& loaded);

}  // namespace rs
