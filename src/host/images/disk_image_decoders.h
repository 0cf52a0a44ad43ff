#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/storage/sector_store.h"

namespace rs {

// A form a disk image file keeps a disk's sectors in, and how they are read
// out of it: a store of the disk's sectors over the image file, which the
// BIOS disks, the partition reading and the FAT code use as they use raw
// sectors.
struct DiskImageDecoder {
  std::string_view name;  // "raw sectors"
  // Whether an image file is in this form, by its bytes.
  bool (*recognises)(const SectorStore& file);
  // The disk's sectors out of the file; nothing, with why, when the file
  // cannot be read in this form.
  std::shared_ptr<SectorStore> (*decode)(std::shared_ptr<SectorStore> file, std::string& error);
  // The disk's sectors are the file's bytes as they lie, so a change to the
  // disk is written into the file. A disk in any other form is read only.
  bool sectors_as_stored;
};

using DiskImageDecoders = std::span<const DiskImageDecoder>;

// Every form the program reads, in the order they are tried: a form that
// its own marks tell first, raw sectors (which any file can be) last.
DiskImageDecoders disk_image_decoders();

// The first decoder of the list that takes the file; nothing when none does.
const DiskImageDecoder* disk_image_decoder(const SectorStore& file, DiskImageDecoders decoders);

struct DecodedImage {
  std::shared_ptr<SectorStore> disk;  // none when the image cannot be read
  const DiskImageDecoder* decoder = nullptr;
  std::string error;
};

// The disk an image file holds, read through `decoder`. A disk that is not
// the file's sectors as stored is never written: it is not writable and
// refuses every change with inside_decoded_image.
DecodedImage decode_disk_image(std::shared_ptr<SectorStore> file, const DiskImageDecoder& decoder);
// The same through the first decoder of the list that takes the file.
DecodedImage decode_disk_image(std::shared_ptr<SectorStore> file, DiskImageDecoders decoders = disk_image_decoders());

}  // namespace rs
