#include "scan/file_image.h"

#include <algorithm>

#include "common/part_state.h"

namespace rs {

FileImage& file_image() { return PartState<FileImage>::current(); }

FileContext& file_context() { return PartState<FileContext>::current(); }

void image_reset() {
  auto& image = file_image();
  for (auto& chunk : image.chunks) chunk.reset();
  image.filled = 0;
  image.fault = false;
}

void image_free() { image_reset(); }

namespace {

// The cell of an offset inside the file's bytes, or null (and the fault flag).
uint8_t* cell(int32_t offset) {
  auto& image = file_image();
  const int32_t end = std::min(file_context().size, image.filled);
  if (offset < 0 || offset >= end) {
    image.fault = true;
    return nullptr;
  }
  auto& chunk = image.chunks[offset / IMAGE_CHUNK_SIZE];
  if (!chunk) {
    image.fault = true;
    return nullptr;
  }
  return &chunk[offset % IMAGE_CHUNK_SIZE];
}

}  // namespace

uint8_t image_byte(int32_t offset) {
  const uint8_t* p = cell(offset);
  return p ? *p : 0;
}

uint16_t image_word(int32_t offset) {
  return static_cast<uint16_t>(image_byte(offset) | (image_byte(offset + 1) << 8));
}

uint32_t image_dword(int32_t offset) {
  return image_word(offset) | (static_cast<uint32_t>(image_word(offset + 2)) << 16);
}

void image_set_byte(int32_t offset, uint32_t value) {
  if (uint8_t* p = cell(offset)) *p = static_cast<uint8_t>(value & 0xFF);
}

void image_set_word(int32_t offset, uint16_t value) {
  image_set_byte(offset, value & 0xFF);
  image_set_byte(offset + 1, value >> 8);
}

void image_set_dword(int32_t offset, uint32_t value) {
  image_set_word(offset, static_cast<uint16_t>(value & 0xFFFF));
  image_set_word(offset + 2, static_cast<uint16_t>(value >> 16));
}

void image_cut(int32_t offset, int16_t count) {
  auto& image = file_image();
  auto& context = file_context();
  if (count < 0) {
    image.fault = true;
    return;
  }
  // The tail is read where it stood before the cut: move first, shorten after.
  const int32_t new_size = context.size - count;
  for (int32_t d = offset; d < new_size; ++d) image_set_byte(d, image_byte(d + count));
  context.size = new_size;
  image.filled = std::min(image.filled, std::max(new_size, 0));
}

}  // namespace rs
