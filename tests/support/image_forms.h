#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/disk_images.h"

namespace rs::test {

// Disk images in the forms emulators and archivists keep them, made from raw
// images by the Debian tools that write them (dsktrans, qemu-img) or, for a
// form no Debian tool writes, built here from its documented layout.

// A 1.44M floppy made by mkfs.fat holding an inert infected EXE (INFECTED.EXE)
// and a clean text file.
std::string make_sample_floppy(const TempDir& dir, const std::string& name);
// A 40 MiB hard disk laid out by sfdisk with one FAT16 partition made by
// mkfs.fat from sector 2048, holding the same two files.
std::string make_sample_hard_disk(const TempDir& dir, const std::string& name);

// A raw disk of `bytes` bytes (a multiple of 512) in stripes of 32 KiB that
// pack well (lines of text), that do not (noise) and that are all zeros, so
// that an image of it holds clusters stored, compressed and left out.
std::string make_mixed_disk(const TempDir& dir, const std::string& name, uint64_t bytes);

// dsktrans's copy of a raw floppy in one of its output types ("imd", "tele",
// "copyqm", "cfi").
std::string dsktrans_copy(const TempDir& dir, const std::string& raw, const std::string& type,
                          const std::string& name);
// qemu-img convert's copy of a raw disk in `format` with `options` (-o).
std::string qemu_copy(const TempDir& dir, const std::string& raw, const std::string& format,
                      const std::string& options, const std::string& name);

// A Teledisk image with normal compression made into one with advanced
// compression: "td", then the rest of the file as an LZSS stream with
// adaptive Huffman codes, as Teledisk writes it.
std::vector<uint8_t> advanced_teledisk(const std::vector<uint8_t>& normal);

// An ApriDisk image of a raw floppy's sectors (geometry from its size).
std::vector<uint8_t> apridisk_image(const std::vector<uint8_t>& raw);
// A DiskDupe image of a raw floppy: version 5 (a header of 1,280 bytes) or 7
// (9,216 bytes).
std::vector<uint8_t> diskdupe_image(const std::vector<uint8_t>& raw, int version);
// An Apple DiskCopy 4.2 image of a 720K or 1.44M raw floppy.
std::vector<uint8_t> diskcopy_image(const std::vector<uint8_t>& raw);

// How ImageDisk marks one sector's data.
enum class SectorMark { unavailable, data_error, deleted, left_out };
// The ImageDisk image with that sector of cylinder 0, head 0 marked so, or
// left out of its track.
std::vector<uint8_t> imagedisk_marked(const std::vector<uint8_t>& imd, int sector, SectorMark mark);
// The same with that sector of any track.
std::vector<uint8_t> imagedisk_marked(const std::vector<uint8_t>& imd, int cylinder, int head, int sector,
                                      SectorMark mark);

// A differencing VHD over the dynamic VHD `parent` (made by qemu-img): the
// sectors given hold the bytes given, the rest is the parent's. The child
// names its parent `stored_parent_name` (as Windows keeps it, a whole path
// maybe); `identifier_of` is the file whose identifier it keeps as its
// parent's (the parent, unless a test wants another).
struct ChangedSector {
  uint64_t sector = 0;
  std::vector<uint8_t> bytes;  // 512 of them
};
std::vector<uint8_t> differencing_vhd(const std::string& identifier_of, uint64_t disk_bytes,
                                      const std::string& stored_parent_name,
                                      const std::vector<ChangedSector>& changes);

// How vhdx_log_left leaves a VHDX's log.
enum class VhdxLog { named, whole_entry, torn_entry };
// The VHDX `path` (made by qemu-img) left as a host that stopped while it had
// the image open leaves it: its current header names a log (the header's
// checksum made again), and the log's first sector is an entry of that log
// with no descriptors, its checksum right (whole_entry) or wrong
// (torn_entry); `named` writes no entry.
void vhdx_log_left(const std::string& path, VhdxLog log);

}  // namespace rs::test
