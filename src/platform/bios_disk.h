#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace rs {

inline constexpr size_t SECTOR_BYTES = 512;

class OriginalKeeper;

// BIOS status bytes (AH after INT 13h).
inline constexpr uint8_t DISK_OK = 0x00;
inline constexpr uint8_t DISK_BAD_COMMAND = 0x01;
inline constexpr uint8_t DISK_WRITE_PROTECTED = 0x03;
inline constexpr uint8_t DISK_SECTOR_NOT_FOUND = 0x04;
inline constexpr uint8_t DISK_TIME_OUT = 0x80;
inline constexpr uint8_t DISK_WRITE_FAULT = 0xCC;

struct DiskGeometry {
  uint16_t cylinders = 0;
  uint8_t heads = 0;
  uint8_t sectors_per_track = 0;

  uint32_t total_sectors() const {
    return static_cast<uint32_t>(cylinders) * heads * sectors_per_track;
  }
};

// A disk as the BIOS sees it: a run of 512-byte sectors with a geometry.
// Unless a disk says otherwise it cannot be written.
class SectorDisk {
 public:
  virtual ~SectorDisk() = default;
  [[nodiscard]] virtual DiskGeometry geometry() const = 0;
  // Reads the sector with this logical number; returns a BIOS status byte.
  [[nodiscard]] virtual uint8_t read_sector(uint32_t lba,
                                            std::span<uint8_t, SECTOR_BYTES> into) = 0;
  [[nodiscard]] virtual bool writable() const { return false; }
  // Writes the sector with this logical number; returns a BIOS status byte.
  [[nodiscard]] virtual uint8_t write_sector(uint32_t lba, std::span<const uint8_t, SECTOR_BYTES> from);
  // Keeps a copy of a sector that is about to be overwritten, somewhere that
  // holds no earlier copy. False when it could not be kept.
  [[nodiscard]] virtual bool keep_copy(std::span<const uint8_t, SECTOR_BYTES> sector);
  // The image file the sectors come from, for what the program tells a
  // script; empty for a disk that no host file stands behind.
  [[nodiscard]] virtual std::string host_file() const { return {}; }
  // The form the image file keeps the sectors in, where it is one that is
  // only read ("ImageDisk"); empty otherwise.
  [[nodiscard]] virtual std::string image_form() const { return {}; }
};

// What became of a copy of a sector asked to be kept.
enum class SectorCopy {
  kept,
  disk_read_only,  // the disk cannot be written, so nothing would overwrite the sector
  not_kept,        // the place for copies could not take it
};

// The registers of an INT 13h call, in and out.
struct DiskRequest {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t ds = 0;  // out: the resident monitor's answer
  uint16_t si = 0;
  bool carry = false;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t dl() const { return static_cast<uint8_t>(dx & 0xFF); }
};

// The BIOS disk service, INT 13h: drives 00h and 01h (floppies) and 80h (the
// first hard disk); AH=00h reset, AH=02h read and AH=03h write, one sector at
// a time from or into the caller's buffer (what ES:BX points at), and AH=08h
// the drive's parameters. A disk that cannot be written answers a write with
// status 03h, write-protected.
//
// A resident monitor may be installed on the same interrupt: it answers its
// request code with its answer code in AX and DS:SI on its 8-byte control
// block, which lives in the PC's memory.
class BiosDisk {
 public:
  static constexpr uint16_t MONITOR_REQUEST = 0xF5A5;  // no BIOS disk function uses AH=F5h
  static constexpr uint16_t MONITOR_ANSWER = 0xA5F5;
  static constexpr size_t MONITOR_BLOCK_BYTES = 8;

  BiosDisk() = default;

  void attach(uint8_t drive, std::unique_ptr<SectorDisk> disk);
  [[nodiscard]] SectorDisk* disk(uint8_t drive) const;

  void install_monitor(FarPointer control_block) { monitor_ = control_block; }
  [[nodiscard]] std::optional<FarPointer> monitor() const { return monitor_; }

  void interrupt(DiskRequest& request, std::span<uint8_t> buffer);

  // Not a BIOS call but a service of this PC: before the program overwrites
  // a sector of `drive`, its disk keeps a copy of what is there. The copy of
  // a disk that an image file stands behind goes to the keeper of originals
  // instead, when the host set one.
  [[nodiscard]] SectorCopy keep_copy(uint8_t drive, std::span<const uint8_t, SECTOR_BYTES> sector);
  void set_original_keeper(OriginalKeeper* keeper) { original_keeper_ = keeper; }

 private:
  void answer(DiskRequest& request, uint8_t status);
  void transfer(DiskRequest& request, std::span<uint8_t> buffer, SectorDisk& target);
  void parameters(DiskRequest& request, const SectorDisk& target);

  std::map<uint8_t, std::unique_ptr<SectorDisk>> disks_;
  std::optional<FarPointer> monitor_;
  OriginalKeeper* original_keeper_ = nullptr;
};

}  // namespace rs
