#include "support/infected_host.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "scan/file_image.h"

namespace rs::test {

void load_matched(std::span<const uint8_t> bytes, uint16_t kind, int32_t base,
                  uint16_t virus_length) {
  auto& image = file_image();
  const auto size = static_cast<int32_t>(bytes.size());
  for (int32_t c = 0; c <= size / IMAGE_CHUNK_SIZE; ++c) {
    if (!image.chunks[c]) image.chunks[c] = std::make_unique<uint8_t[]>(IMAGE_CHUNK_SIZE);
    const int32_t count = std::min(IMAGE_CHUNK_SIZE, size - c * IMAGE_CHUNK_SIZE);
    if (count > 0) {
      std::memcpy(image.chunks[c].get(), bytes.data() + c * IMAGE_CHUNK_SIZE,
                  static_cast<size_t>(count));
    }
  }
  image.filled = size;
  image.fault = false;
  auto& context = file_context();
  context.size = size;
  context.kind = kind;
  context.base = base;
  context.virus_length = virus_length;
}

std::vector<uint8_t> image_contents() {
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(file_context().size, 0)));
  const bool fault = file_image().fault;
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = image_byte(static_cast<int32_t>(i));
  file_image().fault = fault;
  return bytes;
}

std::vector<uint8_t> pattern_bytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = 0x9E3779B9u ^ seed;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

void set_word_at(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  if (bytes.size() < offset + 2) bytes.resize(offset + 2, 0);
  bytes[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t word_at(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace rs::test
