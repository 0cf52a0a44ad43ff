#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/images/decoders/image_source.h"
#include "platform/fat/disk_image_kind.h"
#include "platform/storage/sector_store.h"

namespace rs {

// An image file as the decoders take it: its bytes, and the host file that
// holds them, for a decoder that reads through a library or looks for the
// files an image refers to beside it. The host file is only asked for when a
// decoder needs it.
struct DiskImageFile {
  std::shared_ptr<SectorStore> bytes;
  std::function<std::shared_ptr<ImageSource>(std::string& error)> host_file;

  // A store's bytes, the host file made of them by image_source_of once,
  // when first asked for.
  static DiskImageFile of(std::shared_ptr<SectorStore> file);
};

// The host file a store's bytes are read from: the file itself where the
// store is one of the host's files (in the folder it lies in, where that is
// known), else a copy of the bytes in an unnamed temporary file, which lies
// in no folder (an image read out of an archive or another image). Nothing,
// with why, when no copy can be made.
std::shared_ptr<ImageSource> image_source_of(const std::shared_ptr<SectorStore>& file, std::string& error);

// A form a disk image file keeps a disk's sectors in, and how they are read
// out of it: a store of the disk's sectors over the image file, which the
// BIOS disks, the partition reading and the FAT code use as they use raw
// sectors. A sector the image marks as missing or unreadable cannot be read
// from the store, nor can any range that touches it.
struct DiskImageDecoder {
  std::string_view name;  // the form as messages name it: "ImageDisk"
  // Whether an image file is in this form, by its bytes alone, never its name.
  bool (*recognises)(const SectorStore& file);
  // The disk's sectors out of the file; nothing, with why, when the file
  // cannot be read in this form.
  std::shared_ptr<SectorStore> (*decode)(const DiskImageFile& file, std::string& error);
  // The disk's sectors are the file's bytes as they lie, so a change to the
  // disk is written into the file. A disk in any other form is read only.
  bool sectors_as_stored;
  // The form holds floppies alone: a disk in it is a floppy even where its
  // boot sector cannot be read.
  bool floppies = false;
};

using DiskImageDecoders = std::span<const DiskImageDecoder>;

// Every form the program reads, in the order they are tried: the forms that
// their own marks tell first, raw sectors (which any file can be) last.
DiskImageDecoders disk_image_decoders();

// The first decoder of the list that takes the file; nothing when none does.
const DiskImageDecoder* disk_image_decoder(const SectorStore& file, DiskImageDecoders decoders);

struct DecodedImage {
  std::shared_ptr<SectorStore> disk;  // none when the image cannot be read
  const DiskImageDecoder* decoder = nullptr;
  std::string error;  // why, a form other than raw sectors named first ("VHD: ...")
  bool damaged = false;  // the decoder found its header or tables damaged
};

// The disk an image file holds, read through `decoder`. A disk that is not
// the file's sectors as stored is never written: it is not writable,
// refuses every change with inside_decoded_image and names its form.
DecodedImage decode_disk_image(const DiskImageFile& file, const DiskImageDecoder& decoder);
// The same through the first decoder of the list that takes the file.
DecodedImage decode_disk_image(const DiskImageFile& file, DiskImageDecoders decoders = disk_image_decoders());

// What a decoded disk holds, by disk_image_kind's rule; a disk in a form of
// floppies whose boot sector cannot be read is a floppy, so that the fault
// is told rather than the image taken for a plain file.
DiskImageKind decoded_image_kind(const DecodedImage& image, DiskImageRule rule);

}  // namespace rs
