#pragma once

#include <memory>
#include <span>
#include <string>

#include "host/images/decoders/image_source.h"
#include "platform/storage/sector_store.h"

namespace rs {

// One form disk images are kept in besides raw sectors: how its content is
// recognised, and how it is opened as the sectors of a raw image. A decoded
// image is never written: its store is read-only. A sector the image marks
// as missing or unreadable cannot be read from the store, nor can any range
// that touches it.
struct ImageDecoder {
  const char* name;  // the form as messages name it: "ImageDisk"
  // From the file's content alone, never its name.
  bool (*recognises)(const SectorStore& file);
  // Nullptr with the reason when the image cannot be read.
  std::shared_ptr<SectorStore> (*open)(const std::shared_ptr<ImageSource>& source, std::string& error);
};

// Every decoder, in the order they are tried: a file is in the form of the
// first that recognises it.
std::span<const ImageDecoder> image_decoders();

// The decoder that recognises the file; nullptr for none.
const ImageDecoder* image_decoder_for(const SectorStore& file);

}  // namespace rs
