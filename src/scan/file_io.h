#pragma once

#include <cstdint>

namespace rs {

// Loading the file under test into the image and writing it back.
int file_load(const char* path, uint16_t kind, uint8_t attributes, int32_t size);
int image_load(const char* path);
int image_save();
int file_write_back();

}  // namespace rs
