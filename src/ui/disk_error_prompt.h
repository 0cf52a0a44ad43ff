#pragma once

#include <cstdint>

#include "common/boot_sector_address.h"
#include "platform/bios_disk.h"

namespace rs {

// The read the prompt is about: the request block of the failed call, whose
// drive number the disk reset goes out with, and the boot-sector address of
// the drive choice, whose drive byte the flip class switches.
struct FailedDiskRead {
  DiskRequest& request;
  BootSectorAddress& boot_address;
  int& silent_flips;  // flips made without asking since the read began
};

// The prompt after a BIOS disk error: 'R' retry, 'I' ignore, 'A' abort (Esc);
// its first item ends the program.
char disk_error_prompt(uint8_t status, FailedDiskRead read);

// What the lines of an error prompt say.
enum class DiskProblem { medium, not_ready, other };

// The window of the disk-error and file-write error prompts, with its lines
// and the three items, the menu at interior column menu_x. Returns the item
// chosen (-1 for Esc), the window still open.
int disk_problem_ask(DiskProblem problem, int menu_x);

}  // namespace rs
