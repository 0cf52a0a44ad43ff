#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/services/signature_engine.h"

namespace rs {

// ClamAV's signature database (a folder, or one database file), loaded into
// this process through libclamav. Each thing is handed over from memory with
// ClamAV's own archive unpacking off: the walk opens the containers itself,
// so that a find names the member it lies in. Nothing, with one line in
// `error`, when the database cannot be loaded or holds no signature;
// `signatures` says how many it holds.
std::unique_ptr<SignatureEngine> load_clamav_database(const std::string& path, uint32_t& signatures,
                                                      std::string& error);

}  // namespace rs
