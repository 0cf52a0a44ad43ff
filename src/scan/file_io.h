#pragma once

#include <cstdint>
#include <span>

#include "common/verdict.h"

namespace rs {

// Loading the file under test into the image and writing it back. A rewrite
// says how it ended: written, or why not.
int file_load(const char* path, uint16_t kind, uint8_t attributes, int32_t size);
int image_load(const char* path);
SaveResult image_save();
SaveResult file_write_back();

// The first bytes of the file at `path` as its load read them (a chunk at
// most); none when the image does not hold that file.
std::span<const uint8_t> image_head(const char* path);

}  // namespace rs
