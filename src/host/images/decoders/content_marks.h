#pragma once

#include <cstdint>
#include <string_view>

#include "platform/storage/sector_store.h"

namespace rs {

// Whether the file holds these bytes at `offset`.
bool holds_at(const SectorStore& file, uint64_t offset, std::string_view bytes);

uint16_t le16(const uint8_t* at);
uint32_t le32(const uint8_t* at);
uint64_t le64(const uint8_t* at);
uint32_t be32(const uint8_t* at);
uint64_t be64(const uint8_t* at);

}  // namespace rs
