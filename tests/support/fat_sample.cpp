/*
 * Builds a FAT disk with a known set of files, and separately lists the paths and contents a
 * reader of that disk should find. Both functions generate contents with pattern_bytes, so a size
 * or seed changed in one must be changed in the other. The list puts SCATTER.EXE and LONG.BIN in
 * the places of the removed PIECE2 and PIECE4.
 */
#include "support/fat_sample.h"

#include "support/test_bytes.h"

namespace rs::test {

std::vector<SampleFile> sample_files() {
  return {
      {"COMMAND.COM", pattern_bytes(5000, 1)},
      {"IO.SYS", pattern_bytes(700, 2)},
      {"SECRET.DAT", pattern_bytes(10, 3)},
      {"LONGFI~1.TXT", pattern_bytes(300, 4)},
      {"LOWER.TXT", pattern_bytes(20, 5)},
      {"EMPTY.DAT", {}},
      {"PIECE1", pattern_bytes(4096, 11)},
      {"SCATTER.EXE", pattern_bytes(3 * 4096 + 100, 20)},
      {"PIECE3", pattern_bytes(4096, 13)},
      {"LONG.BIN", pattern_bytes(150000, 21)},
      {"PIECE5", pattern_bytes(4096, 15)},
      {"PIECE6", pattern_bytes(4096, 16)},
      {"SUB/PROG.EXE", pattern_bytes(2000, 22)},
      {"SUB/DEEP/X.COM", pattern_bytes(33, 23)},
  };
}

FatBuilder sample_disk(const FatFormat& format) {
  FatBuilder disk(format);
  disk.set_label("WORK_DISKS");
  disk.add_file("COMMAND.COM", pattern_bytes(5000, 1),
                {.date = packed_date(1993, 9, 30), .time = packed_time(6, 20, 0)});
  disk.add_file("IO.SYS", pattern_bytes(700, 2),
                {.attributes = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE,
                 .date = packed_date(1993, 9, 30),
                 .time = packed_time(6, 20, 0)});
  disk.add_file("SECRET.DAT", pattern_bytes(10, 3), {.attributes = ATTR_HIDDEN, .date = packed_date(2004, 12, 31)});
  disk.add_file("LONGFI~1.TXT", pattern_bytes(300, 4), {.long_name = "Long File Name.txt"});
  disk.add_file("LOWER.TXT", pattern_bytes(20, 5), {.long_name = "lower.txt", .time = packed_time(23, 59, 58)});
  disk.add_file("EMPTY.DAT", {});
  // The seeds run from 11 for PIECE1 to 16 for PIECE6, as the list above repeats for the four that
  // stay.
  for (int i = 1; i <= 6; ++i) disk.add_file("PIECE" + std::to_string(i), pattern_bytes(4096, 10 + i));
  // Both removals come before SCATTER.EXE is added: its 12388 bytes exceed the 8192 freed here, so
  // the gaps alone cannot hold it.
  disk.remove("PIECE2");
  disk.remove("PIECE4");
  disk.add_file("SCATTER.EXE", pattern_bytes(3 * 4096 + 100, 20));
  disk.add_file("LONG.BIN", pattern_bytes(150000, 21), {.date = packed_date(1980, 1, 1), .time = 0});
  disk.add_directory("SUB");
  disk.add_directory("SUB/DEEP");
  disk.add_file("SUB/PROG.EXE", pattern_bytes(2000, 22));
  // 2107 is 1980 + 127, the last year a seven-bit DOS year field can hold.
  disk.add_file("SUB/DEEP/X.COM", pattern_bytes(33, 23), {.date = packed_date(2107, 12, 31)});
  return disk;
}

}  // namespace rs::test
