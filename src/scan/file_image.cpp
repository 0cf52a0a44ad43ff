#include "scan/file_image.h"

#include <algorithm>

#include "common/part_state.h"
#include "platform/pc.h"

namespace rs {

FileImage& file_image() { return PartState<FileImage>::current(); }

FileContext& file_context() { return PartState<FileContext>::current(); }

void image_reset() {
  auto& image = file_image();
  image_close_file();
  for (auto& chunk : image.chunks) chunk.reset();
  image.filled = 0;
  image.unread = 0;
  image.read_failed = false;
  image.size_changed = false;
  image.fault = false;
}

void image_free() { image_reset(); }

NotExamined image_read_failure() {
  return file_image().size_changed ? NotExamined::changed : NotExamined::unreadable;
}

void image_close_file() {
  auto& image = file_image();
  if (!image.file) return;
  static_cast<void>(pc().dos.close(*image.file));
  image.file.reset();
}

namespace {

uint64_t chunk_bit(int slot) { return uint64_t{1} << slot; }

// A chunk holds what the file has at the same offsets until the image is cut,
// and a cut first touches (so reads) every chunk it moves bytes through, so
// an unread chunk is still read from where its bytes lie in the file. The
// read asks for a whole chunk, so a file that grew shows in its last chunk.
bool read_chunk(int slot) {
  auto& image = file_image();
  const int32_t start = slot * IMAGE_CHUNK_SIZE;
  const auto expected = static_cast<size_t>(std::min(IMAGE_CHUNK_SIZE, image.file_bytes - start));
  uint32_t position = 0;
  size_t count = 0;
  if (!image.file || pc().dos.seek(*image.file, SeekOrigin::start, start, position) != DosError::none ||
      pc().dos.read(*image.file, {image.chunks[slot].get(), IMAGE_CHUNK_SIZE}, count) != DosError::none) {
    return false;
  }
  image.size_changed = count != expected;
  return !image.size_changed;
}

// The cell of an offset inside the file's bytes, or null (and the fault flag).
uint8_t* cell(int32_t offset) {
  auto& image = file_image();
  const int32_t end = std::min(file_context().size, image.filled);
  if (offset < 0 || offset >= end) {
    image.fault = true;
    return nullptr;
  }
  const int slot = offset / IMAGE_CHUNK_SIZE;
  auto& chunk = image.chunks[slot];
  if (!chunk || !image_fetch(slot)) {
    image.fault = true;
    return nullptr;
  }
  return &chunk[offset % IMAGE_CHUNK_SIZE];
}

}  // namespace

bool image_fetch(int slot) {
  auto& image = file_image();
  if (image.read_failed) return false;
  if (!(image.unread & chunk_bit(slot))) return true;
  if (!read_chunk(slot)) {
    image.read_failed = true;
    image_close_file();
    return false;
  }
  image.unread &= ~chunk_bit(slot);
  return true;
}

bool image_read_all() {
  auto& image = file_image();
  const int32_t end = std::min(file_context().size, image.filled);
  for (int slot = 0; slot * IMAGE_CHUNK_SIZE < end; ++slot) {
    if (!image_fetch(slot)) return false;
  }
  if (image.read_failed) return false;
  image_close_file();
  return true;
}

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
