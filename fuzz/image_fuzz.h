#pragma once

// What every disk-image decoder's fuzz target checks: the input, held in an
// unnamed file in memory (no file is written), is opened by the decoder
// named; an image that opens is read in pieces at its start, its end and
// places the input chooses, and must hold what a read-only store holds.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_pc.h"
#include "host/images/disk_image_decoders.h"
#include "host/whole_transfer.h"

namespace rs::fuzz {

inline constexpr uint64_t PIECE = 4096;

inline std::shared_ptr<ImageSource> image_in_memory(const uint8_t* data, size_t size) {
  UniqueFd file(memfd_create("fuzz-image", MFD_CLOEXEC));
  check(static_cast<bool>(file) && write_all(file.get(), {data, size}), "the input is held in memory");
  std::string error;
  auto source = ImageSource::adopt(std::move(file), "FUZZ.IMG", error);
  check(source != nullptr, "an unnamed file is a source");
  return source;
}

inline void read_around(SectorStore& store, const uint8_t* data, size_t size) {
  check(!store.writable(), "a decoded image is read-only");
  std::vector<uint8_t> piece(PIECE);
  std::vector<uint8_t> again(PIECE);
  std::vector<uint64_t> places = {0};
  if (store.size() > PIECE) places.push_back(store.size() - PIECE);
  for (size_t i = 0; i + 8 <= std::min<size_t>(size, 64); i += 8) {
    uint64_t at = 0;
    for (size_t k = 0; k < 8; ++k) at = (at << 8) | data[i + k];
    if (store.size() > 0) places.push_back(at % store.size());
  }
  for (const uint64_t at : places) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(PIECE, store.size() - at));
    const bool read = store.read(at, std::span(piece).first(n));
    if (read) {
      check(store.read(at, std::span(again).first(n)) && std::equal(piece.begin(), piece.begin() + n, again.begin()),
            "a range reads the same twice");
    }
  }
  check(!store.read(store.size(), std::span(piece).first(1)), "nothing is read past the end");
  std::vector<uint8_t> zeros(512);
  check(store.size() < 512 || !store.write(0, zeros), "nothing is written");
}

// The decoder of `names` that recognises the file, else the first of them.
inline const DiskImageDecoder* chosen_decoder(std::initializer_list<std::string_view> names, const SectorStore& file) {
  const DiskImageDecoder* first = nullptr;
  for (const DiskImageDecoder& decoder : disk_image_decoders()) {
    if (std::find(names.begin(), names.end(), std::string_view(decoder.name)) == names.end()) continue;
    if (decoder.recognises(file)) return &decoder;
    if (!first) first = &decoder;
  }
  return first;
}

inline int fuzz_decoders(std::initializer_list<std::string_view> names, const uint8_t* data, size_t size) {
  const auto source = image_in_memory(data, size);
  const DiskImageDecoder* decoder = chosen_decoder(names, *source);
  check(decoder != nullptr, "the decoder is in the list");
  std::string error;
  const auto store = decoder->decode(DiskImageFile::of(source), error);
  check(store != nullptr || !error.empty(), "a refused image has a reason");
  if (store) read_around(*store, data, size);
  return 0;
}

}  // namespace rs::fuzz
