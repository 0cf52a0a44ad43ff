#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/bios_disk.h"
#include "platform/dos_types.h"

namespace rs {

// Containers are files whose content is itself a tree of files: archives and
// disk images. The PC reaches their content through a reader the host gives.

// How much of a container could be read when it was opened.
enum class ContainerRead {
  whole,
  cut_short,  // it expands past its limit: what lies before that point is there
  damaged,    // it is damaged: what lies before the damage is there
  refused,    // a disk image in a form the reader knows but cannot read as it lies (`why` says why)
  unsupported_format,  // its format is known but not read (or it is one part of a
                       // multi-volume set): nothing of it is there
  too_deep,   // it lies inside as many containers as are entered: it is not opened
};

// A sector of a disk image for the boot-virus test: the partition sector of a
// hard disk, or the boot sector of a floppy or of a partition.
struct ContainerSector {
  std::string where;  // below the image: "" for the image itself, "PART1" for partition 1 ...
  bool partition_sector = false;
  bool unreadable = false;  // the image marks it missing or unreadable: `bytes` holds nothing
  std::array<uint8_t, SECTOR_BYTES> bytes{};
  // The byte of the image file it lies at; none where the image is decoded
  // from a form other than raw sectors, whose file holds no sector in place.
  std::optional<uint64_t> offset;
};

struct OpenedContainer {
  std::unique_ptr<DosDrive> drive;  // the content; none when nothing of it could be read
  ContainerRead read = ContainerRead::whole;
  std::vector<ContainerSector> boot_sectors;  // of a disk image, partition sector first
  // Why nothing of it could be read, where the reader can say more than
  // that it is damaged or refused: a disk image's decoder's reason.
  std::string why;
  std::string format;  // what it is, for a person, where its format is not read ("HA")
  // Its format as the list of formats names it ("ZIP", "disk image"), or the
  // form a disk image is decoded from ("ImageDisk"); empty where it is not
  // known.
  std::string listed_as;
};

// What entering a container gave the caller.
struct ContainerEntry {
  bool entered = false;
  ContainerRead read = ContainerRead::whole;
  std::vector<ContainerSector> boot_sectors;
  std::string why;
  std::string format;
  std::string listed_as;
};

// Reads bytes of a file at an offset, where the caller still has it open;
// false where it cannot.
using FileBytes = std::function<bool(uint64_t offset, std::span<uint8_t> into)>;

class ContainerReader {
 public:
  virtual ~ContainerReader() = default;
  // Whether a file of `drive`, of `size` bytes, holds a container, by its
  // content (one of a format that is not read too). `head` holds the first
  // bytes of the file where the caller has them (it may be empty), and
  // `more` reads the others where the caller has the file open (it may be
  // empty): the file is opened again only where neither has what is asked.
  [[nodiscard]] virtual bool holds_container(DosDrive& drive, const DosPath& path, std::span<const uint8_t> head,
                                             uint32_t size, const FileBytes& more) = 0;
  [[nodiscard]] virtual OpenedContainer open(DosDrive& drive, const DosPath& path) = 0;
};

}  // namespace rs
