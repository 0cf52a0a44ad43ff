#pragma once

namespace rs {

// The drive of a command line's first word, its boot-sector address set and,
// for a hard disk, its partition sector read; 0 when the drive cannot be used.
char choose_drive(char letter, char colon);
// The BIOS drive of a DOS drive (0 = A:): 80h for a fixed disk, -1 for none.
int drive_code(int dos_drive);
int current_drive();

}  // namespace rs
