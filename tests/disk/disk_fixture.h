#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "disk/critical_error.h"
#include "disk/disk_parts.h"
#include "disk/disk_state.h"
#include "disk/drive_choice.h"
#include "disk/key_poll.h"
#include "disk/resident_monitor.h"
#include "disk/sector_reads.h"
#include "doubles/memory_disk.h"
#include "platform/bios_disk.h"
#include "support/home_fixture.h"
#include "ui/disk_error_prompt.h"

namespace rs::test {

inline constexpr DiskGeometry FLOPPY_1440K{80, 2, 18};

// A PC with the message catalogue loaded and, where a test asks, floppies in
// drives A: and B:. The program's normal end (program_exit) does for the disk
// layer what the shell's does: it switches the resident monitor on again.
class DiskTest : public HomeTest<DiskParts> {
 protected:
  DiskTest() {
    load_built_messages();
    state->exit.value.routine = [] { monitor_restore(); };
  }

  // Drive A: (or B:) as DOS and the BIOS see a floppy; returns its disk.
  MemoryDisk& insert_floppy(char letter = 'A', uint8_t media = 0xF0) {
    machine->dos.mount(letter, std::make_unique<MemoryDrive>(media));
    auto disk = std::make_unique<MemoryDisk>(FLOPPY_1440K);
    MemoryDisk& kept = *disk;
    machine->disk.attach(static_cast<uint8_t>(letter - 'A'), std::move(disk));
    return kept;
  }

  // The first hard disk, replacing the blank one of the fresh PC.
  MemoryDisk& replace_hard_disk() {
    auto disk = std::make_unique<MemoryDisk>(DiskGeometry{2, 16, 63});
    MemoryDisk& kept = *disk;
    machine->disk.attach(0x80, std::move(disk));
    return kept;
  }

  static void put_bytes(std::span<uint8_t, SECTOR_BYTES> sector, size_t offset,
                        const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), sector.begin() + static_cast<std::ptrdiff_t>(offset));
  }

  // The disk-error prompt's view of the read in progress.
  static FailedDiskRead failed_read() {
    DiskState& state = disk_state();
    return {state.disk_request, state.boot_address, state.silent_flips};
  }

  int prompts_seen() const {
    int prompts = 0;
    for (const auto& screen : screens) prompts += shows(screen, "Retry") && shows(screen, "Ignore");
    return prompts;
  }
};

}  // namespace rs::test
