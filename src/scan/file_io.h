#pragma once

#include <cstdint>
#include <span>

namespace rs {

// Loading the file under test into the image and writing it back.
int file_load(const char* path, uint16_t kind, uint8_t attributes, int32_t size);
int image_load(const char* path);
int image_save();
int file_write_back();

// The first bytes of the file at `path` as its load read them (a chunk at
// most); none when the image does not hold that file.
std::span<const uint8_t> image_head(const char* path);

}  // namespace rs
