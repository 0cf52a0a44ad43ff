#include "scan/engine_check.h"

#include <algorithm>
#include <span>
#include <vector>

#include "platform/pc.h"
#include "scan/file_image.h"

namespace rs {

namespace {

// The mark makes an EXE whatever the name says, as the table's match has it.
std::string file_kind(bool program) {
  const auto& image = file_image();
  const auto& chunk = image.chunks[0];
  if (file_context().size >= 2 && chunk && chunk[0] == 'M' && chunk[1] == 'Z') return "EXE";
  return program ? "COM" : "other";
}

// The chunks the file's bytes fill, in order.
std::vector<std::span<const uint8_t>> image_pieces() {
  const auto& image = file_image();
  const int32_t size = std::max(file_context().size, 0);
  std::vector<std::span<const uint8_t>> pieces;
  for (int32_t start = 0, slot = 0; start < size || slot == 0; start += IMAGE_CHUNK_SIZE, ++slot) {
    const auto bytes = static_cast<size_t>(std::min(IMAGE_CHUNK_SIZE, size - start));
    pieces.emplace_back(image.chunks[slot].get(), bytes);
  }
  return pieces;
}

}  // namespace

FileEngineFinds engine_check_file(const char* path, bool program) {
  FileEngineFinds finds;
  finds.subject.target = EngineTarget::file;
  finds.subject.dos_path = path;
  finds.subject.host_path = pc().host.host_file_of(path);
  finds.subject.kind = file_kind(program);
  finds.answer = pc().host.engines_scan(image_pieces(), finds.subject);
  return finds;
}

}  // namespace rs
