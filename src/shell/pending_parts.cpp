// Stand-ins for routines of other subsystems that are not in this tree yet,
// so that the program links. Each does nothing; each goes when the real one
// arrives.
#include "disk/boot_viruses.h"
#include "disk/drive_access.h"
#include "memscan/memory_scan.h"
#include "platform/pc.h"
#include "scan/walk.h"

namespace rs {

void install_critical_error_handler() {}
char choose_drive(char, char) { return static_cast<char>('A' + pc().dos.current_drive()); }
void monitor_restore() {}
void memory_scan() {}
void scan_boot_sector(char) {}
void walk_paths(int, CommandWords&) {}

}  // namespace rs
