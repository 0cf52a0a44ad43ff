#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/containers/expansion_budget.h"
#include "host/images/disk_image_decoders.h"
#include "platform/fat/fat_entry.h"
#include "platform/services/container_reader.h"
#include "platform/storage/sector_store.h"

namespace rs {

// The bytes of a file at its start that decide what it is; the ISO 9660
// volume descriptor lies at 32769, so the format check needs this many.
inline constexpr uint64_t FORMAT_CHECK_BYTES = 32768 + 2048;

// A file whose format is being told: its first sector (zeros past its
// end), and the whole file to read further where a format asks.
struct ContainerProbe {
  const std::shared_ptr<SectorStore>& file;
  const std::array<uint8_t, SECTOR_BYTES>& first;
  DiskImageDecoders decoders;  // the forms a disk image may be kept in
  // The host file that holds the bytes, for a disk image in a form that is
  // read through a library.
  const std::function<std::shared_ptr<ImageSource>(std::string&)>& host_file;
};

// A container file being opened, and what its content is read with.
struct ContainerSource {
  // Written through only where the container's files may be rewritten.
  std::shared_ptr<SectorStore> file;
  const std::string& name;  // its DOS name: a compressed file's one file is named after it
  ExpansionBudget& budget;  // what reading it may expand to
  const std::function<FatStamp()>& clock;  // dates what is written inside it
  DiskImageDecoders decoders;
  std::function<std::shared_ptr<ImageSource>(std::string&)> host_file;  // as the probe's
};

// What opening a container gave, and why its files are never rewritten where
// that comes of its content (none: they are, where the file may be).
struct ContainerContent {
  OpenedContainer opened;
  DosError refusal = DosError::none;
  std::string_view form;  // a disk image's form, where it is decoded from one other than raw sectors
};

// One format of container, a row of the list: a file is of the format when
// it holds `mark` at `mark_at` (when the row has one) and `recognises` says
// so (when it has that). A row that opens nothing tells files that are no
// container (a program).
struct ContainerFormat {
  std::string_view name;
  std::string_view mark;
  size_t mark_at = 0;
  bool (*recognises)(const ContainerProbe& probe) = nullptr;
  ContainerContent (*open)(const ContainerSource& source) = nullptr;
  // Its files may be rewritten (where the container file itself may be);
  // the files of any other format are refused, as `refusal` says.
  bool rewritable = false;
  DosError refusal = DosError::inside_archive;
};

// The format of a file by its content: the first row of the list that takes
// it, or nothing when no row does or the row opens nothing. A file shorter
// than four bytes is none; a file is read beyond its first sector only where
// it may be a CD image, or a disk image in a form that a decoder reads
// further.
const ContainerFormat* container_format(const DiskImageFile& file, DiskImageDecoders decoders);
const ContainerFormat* container_format(const std::shared_ptr<SectorStore>& file, DiskImageDecoders decoders);

}  // namespace rs
