#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/storage/sector_store.h"

namespace rs {

// Whether a VHDX can be read as it lies. Its current header is the whole one
// (signature and CRC-32C) of the two with the higher sequence number; a
// header that names a log (a log identifier other than zero) and a log that
// holds a whole entry of that identifier mean the image was not closed
// cleanly: the entry may hold changes to its tables not yet written where
// they belong, and the program replays no log. False with the reason otherwise:
// "a damaged image: ..." where neither header is whole or the log lies
// outside the file.
bool vhdx_closed_cleanly(const SectorStore& file, std::string& error);

// CRC-32C (Castagnoli), as the headers and region tables keep it.
uint32_t crc32c(std::span<const uint8_t> bytes);

}  // namespace rs
