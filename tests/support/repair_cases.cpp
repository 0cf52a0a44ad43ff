#include "support/repair_cases.h"

#include <gtest/gtest.h>

#include <cstring>

#include "scan/file_image.h"
#include "scan/virus_table.h"
#include "support/virus_fixture.h"

namespace rs::test {

namespace {

constexpr uint16_t COM_LOAD_ADDRESS = 0x100;
constexpr uint16_t JUMP_LENGTH = 3;

uint16_t u16(int32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }

// The jump at offset 0 gets `displacement`; a locate routine reading it finds
// J plus its own constant.
void jump(Infector& f, int32_t displacement) { f.near_jump(u16(displacement)); }

// The virus keeps the host's first byte and the run-time address its jump
// went to; the repair puts back a jump there.
void keep_jump(Infector& f, int32_t opcode_at, int32_t address_at) {
  if (opcode_at >= 0) f.put_byte(opcode_at, f.host()[0]);
  f.put_word(address_at, u16(f.host_word(1) + COM_LOAD_ADDRESS + JUMP_LENGTH));
}

// SS, SP, IP and CS of the host kept in the virus body.
void keep_registers(Infector& f, int32_t ss_at, int32_t sp_at, int32_t ip_at, int32_t cs_at) {
  f.save_host_word(ss_at, HEADER_SS);
  f.save_host_word(sp_at, HEADER_SP);
  f.save_host_word(ip_at, HEADER_IP);
  f.save_host_word(cs_at, HEADER_CS);
}

// The common COM infection: the virus appended, the jump at 0 sent so that
// the locate routine finds the virus's start (J + add), the host's first
// three bytes kept at `saved` bytes into the virus.
int32_t appended_with_start3(Infector& f, int32_t add, int32_t saved) {
  const int32_t b = f.append(f.virus_length());
  jump(f, b - add);
  f.save_host(b + saved, 0, 3);
  return b;
}

// The saved bytes behind a pointer in the virus's second word.
int32_t appended_with_pointer(Infector& f) {
  const int32_t b = f.append(f.virus_length());
  jump(f, b - 3);
  const int32_t saved = b + 0x100;
  f.put_word(b + 2, u16(saved + 0xf6));
  f.save_host(saved, 0, 3);
  return b;
}

// The virus copied itself over the host's start and moved the bytes it
// overwrote to the end of the file.
int32_t start_moved_to_end(Infector& f) {
  const int32_t v = f.virus_length();
  const int32_t end = f.append(v);
  f.save_host(end, 0, v);
  f.overwrite_start(v);
  return 0;
}

int32_t in_front(Infector& f) {
  f.prepend(f.virus_length());
  return 0;
}

// ---- EXE infections: the virus appended, the header sent into it.

// The code segment starts at the virus; the stack is the virus's own.
int32_t exe_code_start(Infector& f, int32_t length, int32_t ss_at, int32_t sp_at, int32_t ip_at,
                       int32_t cs_at) {
  const int32_t b = f.append(length);
  f.code_start_at(b);
  f.virus_stack();
  keep_registers(f, b + ss_at, b + sp_at, b + ip_at, b + cs_at);
  return b;
}

// The entry point at the base; CS kept as the host's segment plus 0x10, the
// paragraphs of the program segment prefix.
int32_t exe_entry_above_psp(Infector& f, int32_t b, int32_t ip_at, int32_t cs_at) {
  f.entry_at(b);
  f.save_host_word(b + ip_at, HEADER_IP);
  f.put_word(b + cs_at, u16(f.host_word(HEADER_CS) + 0x10));
  return b;
}

// Word steps one byte apart, each XORing the run-time address of its byte and
// a count that falls by one per step.
void encipher_address_and_count(Infector& f, int32_t from, uint16_t count) {
  f.xor_word_steps(from, count, [from, count](int32_t i) {
    return static_cast<uint16_t>(u16(from + i + COM_LOAD_ADDRESS) ^ u16(count - i));
  });
}

// The virus keeps, 3 bytes into the base, the distance back to its start.
int32_t r37(Infector& f, bool com, int32_t distance) {
  const int32_t start = f.append(distance + 0x70);
  const int32_t b = start + distance;
  f.put_word(b + 3, u16(distance));
  if (com) {
    jump(f, b - 6);  // L22: J + 6
    f.overwrite_start(0x14);
    f.save_host(start + 0xa, 0, 0x14);
  } else {
    f.entry_at(b - 3);  // L22: entry + 3
    f.save_host_word(start + 0x1e, HEADER_IP);
    f.save_host_word(start + 0x20, HEADER_CS);
  }
  return b;
}

int32_t r6_exe(Infector& f) {
  const int32_t b = f.append(f.virus_length());
  f.entry_at(b + 250);
  f.save_host_word(b, HEADER_IP);
  f.save_host_word(b + 2, HEADER_CS);
  return b;
}

int32_t r9(Infector& f) { return exe_entry_above_psp(f, f.append(f.virus_length()), 0x12, 0xa); }

int32_t r2(Infector& f) {
  const int32_t b = f.host_word(8) * 16;
  const int32_t n = f.virus_length();
  f.insert(b, n);
  f.put_word(b + 0x21, u16(n));
  f.save_host_word(b + 0x19, HEADER_IP);
  f.save_host_word(b + 0x1b, HEADER_CS);
  f.save_host_word(b + 0x1d, HEADER_SP);
  f.save_host_word(b + 0x1f, HEADER_SS);
  f.code_start_at(b, 0);
  f.virus_stack();
  const int32_t table = f.host_word(0x18);
  for (int32_t i = 0; i < f.host_word(6); ++i) {
    const int32_t segment = table + 4 * i + 2;
    f.put_word(segment, u16(f.host_word(segment) + n / 16));
  }
  return b;
}

int32_t r20(Infector& f, bool com) {
  constexpr uint8_t KEY = 0x96;
  int32_t b = 0;
  if (com) {
    b = f.append(f.virus_length()) - 0x100;
    jump(f, b + 253);
    f.overwrite_start(15);
    f.save_host(b + 0x19f, 0, 15);
  } else {
    b = f.append(0x6ea);
    f.entry_at(b + 256);
    f.virus_stack();
    f.save_host_word(b + 0x190, HEADER_IP);
    f.save_host_word(b + 0x194, HEADER_CS);
    put_word(f.expected(), HEADER_SS, f.word(HEADER_SS));
    put_word(f.expected(), HEADER_SP, f.word(HEADER_SP));
  }
  f.put_byte(b + 0x103, KEY);
  // The key turns right by one bit per byte, so it repeats every 8 bytes.
  f.xor_bytes(b + 0x138, 0x5b2, [](int32_t i) {
    const int turn = i % 8;
    return static_cast<uint8_t>(turn == 0 ? KEY : (KEY >> turn) | (KEY << (8 - turn)));
  });
  return b;
}

const RepairCase cases[] = {
    // COM repairs
    {"R3_row2", 2, HostShape::com, 1200, in_front},
    {"R3_row25", 25, HostShape::com, 1200, in_front},
    {"R8_variant_4db", 7, HostShape::com, 1200, [](Infector& f) { return infect_r8(f, 0x4db); }},
    {"R8_variant_4ec", 7, HostShape::com, 1200, [](Infector& f) { return infect_r8(f, 0x4ec); }},
    {"R12_row13", 13, HostShape::com, 1200, appended_with_pointer},
    {"R15_row16", 16, HostShape::com_with_jump, 1200,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length());
       jump(f, b + 398);
       keep_jump(f, -1, b + 0x221);
       f.plant(b);
       f.expected() = f.file();  // the body stays; only the jump goes back
       put_word(f.expected(), 1, f.host_word(1));
       return b;
     }},
    {"R16_row17", 17, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t start = f.append(f.virus_length());
       jump(f, start - 3);
       f.put_byte(start, 0xEB);  // the short jump that L11 follows
       f.put_byte(start + 1, 0x50);
       const int32_t b = start + 0x50 + 43;
       f.save_host(b - 0x75, 0, 3);
       return b;
     }},
    {"R18_row21", 21, HostShape::com, 1200,
     [](Infector& f) { return appended_with_start3(f, -22, 0xb); }},
    {"R19_row22", 22, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length());
       f.overwrite_start(4);
       jump(f, b + 426);
       f.save_host(b, 0, 4);
       return b;
     }},
    {"R21_row24", 24, HostShape::com, 1200, appended_with_pointer},
    {"R24_row28", 28, HostShape::com, 1200,
     [](Infector& f) { return appended_with_start3(f, 3, 3); }},
    {"R27_row31", 31, HostShape::com, 1200, [](Infector& f) { return infect_r27(f, 0x01); }},
    // The pointer's two words add up past 0xFFFF: the sum is not cut to 16 bits.
    {"R27_row31_pointer_sum_past_64KiB", 31, HostShape::com, 65000,
     [](Infector& f) { return infect_r27(f, 0x04); }},
    {"R30_row34", 34, HostShape::com_with_jump, 1200,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length()) + 3;
       jump(f, b - 6);
       f.put_word(b + 0x40, u16(f.virus_length()));
       f.put_word(b + 0x5c, 0x100);
       keep_jump(f, -1, b + 0x100);
       return b;
     }},
    {"R32_row36", 36, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length()) + 3;
       jump(f, b - 6);
       keep_jump(f, b + 0x127, b + 0x122);
       f.put_word(b + 0x40, u16(f.virus_length()));
       return b;
     }},
    {"R33_row37", 37, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length()) + 3;
       jump(f, b - 6);
       keep_jump(f, b + 0x361, b + 0x35c);
       f.put_word(b + 0x36, u16(f.virus_length()));
       return b;
     }},
    {"R34_row38", 38, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length()) + 3;
       jump(f, b - 6);
       keep_jump(f, b + 0x351, b + 0x34c);
       f.put_word(b + 0x32, u16(f.virus_length()));
       return b;
     }},
    {"R35_row39", 39, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t b = f.append(0xa80);
       jump(f, b + 1631);
       keep_jump(f, b + 0xa77, b + 0xa72);
       return b;
     }},
    {"R36_row40", 40, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t b = f.append(0xa10);
       jump(f, b + 1615);
       keep_jump(f, b + 0xa07, b + 0xa02);
       return b;
     }},
    {"R39_row45", 45, HostShape::com, 1200,
     [](Infector& f) {
       f.prepend(0x80);
       f.put_byte(0, 0xEB);  // L24: the short jump's target
       f.put_byte(1, 0x10);
       const int32_t b = 0x12;
       f.put_word(b + 0x12, 0x80);
       return b;
     }},
    {"R40_row46", 46, HostShape::com, 1200, [](Infector& f) { return infect_r40(f, 0x10); }},
    // 0xfe80 + 0x200 wraps to 0x80 bytes in front.
    {"R40_row46_count_wraps", 46, HostShape::com, 1200,
     [](Infector& f) { return infect_r40(f, 0xfe80); }},
    {"R42_row48", 48, HostShape::com, 1200,
     [](Infector& f) { return appended_with_start3(f, 0, 0); }},
    {"R42_row49", 49, HostShape::com, 1200,
     [](Infector& f) { return appended_with_start3(f, -16, 0); }},
    {"R43_row51", 51, HostShape::com, 1200, appended_with_pointer},
    {"R43_row52", 52, HostShape::com, 1200, appended_with_pointer},
    {"R44_row53", 53, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t start = f.append(f.virus_length());
       const int32_t b = start + 0x13;
       jump(f, b - 3);
       f.save_host(start, 0, 3);
       return b;
     }},
    {"R48_row57", 57, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length()) + 5;
       f.overwrite_start(7);
       jump(f, b - 6);
       f.save_host(b + 0xac, 0, 7);
       return b;
     }},
    {"R49_row58", 58, HostShape::com, 2000, start_moved_to_end},
    {"R49_row67", 67, HostShape::com, 2000, start_moved_to_end},
    {"R50_row59", 59, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length());
       jump(f, b - 2);
       f.save_host(b + 0x2e, 0, 3);
       return b;
     }},
    {"R51_row60", 60, HostShape::com, 1200,
     [](Infector& f) {
       f.prepend(0x515);
       f.append(0x1f);
       return 0;
     }},
    {"R52_row61", 61, HostShape::com, 1200,
     [](Infector& f) { return appended_with_start3(f, 3, 0x76); }},
    {"R53_row62", 62, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length());
       f.overwrite_start(4);
       jump(f, b - 3);
       f.save_host(b + 7, 0, 4);
       return b;
     }},
    // The host's length decides: S = 2 × V keeps the virus in front, one byte
    // more moves the host's start back from the end.
    {"R54_small_host", 63, HostShape::com, 500, in_front},
    {"R54_size_twice_the_virus", 63, HostShape::com, 1539, in_front},
    {"R54_size_one_past_twice", 63, HostShape::com, 1540, start_moved_to_end},
    {"R54_large_host", 63, HostShape::com, 3000, start_moved_to_end},
    {"R55_row64", 64, HostShape::com, 1200,
     [](Infector& f) { return appended_with_start3(f, 3, 0x165); }},
    {"R56_row65", 65, HostShape::com, 1200,
     [](Infector& f) { return appended_with_start3(f, 3, 0x14b); }},
    {"R57_row66", 66, HostShape::com, 1205,
     [](Infector& f) {
       const int32_t start = f.append(f.virus_length());
       f.overwrite_start(16);
       f.put_word(3, u16(start));
       f.save_host(start, 0, 16);
       return start / 16 * 16 + 32;  // L32 from W(3)
     }},
    {"R58_row68", 68, HostShape::com, 1200,
     [](Infector& f) { return appended_with_start3(f, 3, 0x3a7); }},
    {"R59_row69", 69, HostShape::com_with_jump, 1200,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length());
       jump(f, b + 4);
       f.save_host_word(b + 0x106, 1);
       return b;
     }},

    // Routines for both kinds, COM paths
    {"R1_row0_com", 0, HostShape::com, 1200, in_front},
    {"R1_row18_com", 18, HostShape::com, 1200, in_front},
    {"R6_row5_com", 5, HostShape::com, 1200,
     [](Infector& f) { return appended_with_start3(f, -247, 0); }},
    {"R6_row11_com", 11, HostShape::com, 1200,
     [](Infector& f) { return appended_with_start3(f, -247, 0); }},
    {"R10_row10_com", 10, HostShape::com, 1200, in_front},
    {"R11_row12_com", 12, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length()) + 0xb0;
       jump(f, b + 442);
       f.overwrite_start(6);
       f.save_host(b - 0xa7, 0, 6);
       return b;
     }},
    {"R14_row15_com", 15, HostShape::com, 1200,
     [](Infector& f) {
       f.prepend(0x710);  // 1808 bytes, not the row's 1813
       return 0;
     }},
    {"R20_row23_com", 23, HostShape::com, 1200, [](Infector& f) { return r20(f, true); }},
    {"R22_row26_com", 26, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length());
       f.overwrite_start(33);
       jump(f, b + 1998);
       f.save_host(b + 0xa, 0, 33);
       return b;
     }},
    {"R25_row29_com", 29, HostShape::com, 1200,
     [](Infector& f) {
       f.prepend(f.virus_length());
       f.append(5);
       return 0;
     }},
    {"R26_row30_com", 30, HostShape::com, 1200,
     [](Infector& f) {
       f.prepend(f.virus_length());
       const int32_t tail = f.append(0x40);
       f.put_word(0x11, u16(tail - 0x710));
       return 0;
     }},
    {"R28_row32_com", 32, HostShape::com, 1200,
     [](Infector& f) { return appended_with_start3(f, -101, 0x705); }},
    {"R37_row41_com", 41, HostShape::com, 1200, [](Infector& f) { return r37(f, true, 0x40); }},
    {"R37_row42_com", 42, HostShape::com, 1200, [](Infector& f) { return r37(f, true, 0x31); }},
    {"R38_row44_com", 44, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t b = f.append(0x7c0);
       jump(f, b + 93);
       f.save_host(b + 0x7bd, 0, 3);
       return b;
     }},
    {"R41_row47_com", 47, HostShape::com, 1200,
     [](Infector& f) { return appended_with_start3(f, 3, 0x288); }},
    {"R47_row56_com", 56, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length());
       f.overwrite_start(4);
       jump(f, b - 1);
       f.save_host(b + 0xc, 0, 4);
       return b;
     }},
    {"R61_row72_com", 72, HostShape::com, 1200,
     [](Infector& f) {
       const int32_t start = f.append(f.virus_length());
       const int32_t b = start + 0x54f;
       f.overwrite_start(32);
       f.put_word(14, u16(start / 16 + 16));  // L35 from W(14)
       f.save_host(b - 0x58, 0, 32);
       return b;
     }},
    // An EXE whose mark the virus overwrote with its jump: it matches as a COM.
    {"R31_row35", 35, HostShape::exe, 1536,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length()) + 3;
       jump(f, b - 6);
       return b;
     }},

    // EXE repairs
    {"R1_row0_exe", 0, HostShape::exe, 1536,
     [](Infector& f) { return exe_code_start(f, f.virus_length(), 0x45, 0x43, 0x47, 0x49); }},
    {"R1_row18_exe", 18, HostShape::exe, 1536,
     [](Infector& f) { return exe_code_start(f, f.virus_length(), 0x45, 0x43, 0x47, 0x49); }},
    {"R1_row0_exe_bytes_past_the_declared_length", 0, HostShape::exe, 1536,
     [](Infector& f) {
       const int32_t b = exe_code_start(f, f.virus_length(), 0x45, 0x43, 0x47, 0x49);
       f.append_undeclared(0x100);
       return b;
     }},
    {"R2_row1_relocations", 1, HostShape::exe_with_relocations, 1536, r2},
    {"R2_row1_no_relocations", 1, HostShape::exe, 1536, r2},
    {"R4_row3", 3, HostShape::exe, 1536,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length());
       f.entry_at(b);
       f.save_host_word(b + 0x196, HEADER_IP);
       f.put_word(b + 0x192, u16(f.word(HEADER_CS) - f.host_word(HEADER_CS)));
       return b;
     }},
    {"R5_row4", 4, HostShape::exe, 1536,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length());
       return exe_entry_above_psp(f, b, 0x16, 0xe);
     }},
    {"R6_row5_exe", 5, HostShape::exe, 1536, r6_exe},
    {"R6_row11_exe", 11, HostShape::exe, 1536, r6_exe},
    {"R9_row8", 8, HostShape::exe, 1536, r9},
    {"R9_row9", 9, HostShape::exe, 1536, r9},
    {"R9_row20", 20, HostShape::exe, 1536, r9},
    {"R10_row10_exe", 10, HostShape::exe, 1536,
     [](Infector& f) { return exe_code_start(f, f.virus_length(), 0x40, 0x3e, 0x42, 0x44); }},
    {"R11_row12_exe", 12, HostShape::exe, 1536,
     [](Infector& f) {
       const int32_t start = f.append(f.virus_length());
       f.code_start_at(start);
       f.virus_stack();
       f.put_word(0x18, 0x40);  // all 25 bytes it keeps may differ, the mark and W(8) aside
       const int32_t b = start + 171;
       f.save_host(b - 0xa7, 0, 0x19);
       return b;
     }},
    {"R14_row15_exe", 15, HostShape::exe, 1536,
     [](Infector& f) { return exe_code_start(f, f.virus_length(), 0x49, 0x47, 0x4b, 0x4d); }},
    {"R17_row19", 19, HostShape::exe, 1536,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length());
       f.code_start_at(b);
       f.virus_stack();
       f.save_host_word(b + 0x449, HEADER_SS);
       f.save_host_word(b + 0x44b, HEADER_SP);
       f.save_host_word(b + 0x447, HEADER_IP);
       f.put_word(b + 0x445, u16(f.word(HEADER_CS) - f.host_word(HEADER_CS)));
       return b;
     }},
    {"R20_row23_exe_keeps_the_virus_stack", 23, HostShape::exe, 1536,
     [](Infector& f) { return r20(f, false); }},
    {"R22_row26_exe", 26, HostShape::exe, 1536,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length());
       f.code_start_at(b);
       f.save_host_word(b + 0x1e, HEADER_IP);
       f.save_host_word(b + 0x20, HEADER_CS);
       return b;
     }},
    {"R23_row27", 27, HostShape::exe, 1536,
     [](Infector& f) {
       const int32_t start = f.append(f.virus_length());
       return exe_entry_above_psp(f, start + 0x10, 0x12, 0xa);
     }},
    {"R25_row29_exe", 29, HostShape::exe, 1536,
     [](Infector& f) { return exe_code_start(f, f.virus_length(), 0x26, 0x24, 0x28, 0x2a); }},
    {"R26_row30_exe", 30, HostShape::exe, 1536,
     [](Infector& f) { return exe_code_start(f, f.virus_length(), 0x45, 0x43, 0x47, 0x49); }},
    {"R28_row32_exe", 32, HostShape::exe, 1536,
     [](Infector& f) { return exe_code_start(f, f.virus_length(), 0x703, 0x701, 0x6fd, 0x6ff); }},
    {"R37_row41_exe", 41, HostShape::exe, 1536, [](Infector& f) { return r37(f, false, 0x40); }},
    {"R37_row43_exe", 43, HostShape::exe, 1536, [](Infector& f) { return r37(f, false, 0x55); }},
    {"R38_row44_exe", 44, HostShape::exe, 1536,
     [](Infector& f) { return exe_code_start(f, 0x7c0, 0x7bb, 0x7b9, 0x7b5, 0x7b7); }},
    {"R41_row47_exe", 47, HostShape::exe, 1536,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length());
       f.entry_at(b);
       f.virus_stack();
       keep_registers(f, b + 0x286, b + 0x284, b + 0x280, b + 0x282);
       return b;
     }},
    {"R45_row54", 54, HostShape::exe, 1536,
     [](Infector& f) {
       const int32_t start = f.append(0x750);
       f.entry_at(start);
       f.virus_ss();
       const int32_t b = start + 3;
       f.save_host_word(b + 0x73c, HEADER_SS);
       f.save_host_word(b + 0x738, HEADER_IP);
       f.save_host_word(b + 0x73a, HEADER_CS);
       return b;
     }},
    {"R46_row55", 55, HostShape::exe, 1536,
     [](Infector& f) {
       const int32_t start = f.append(0x5f0);
       f.entry_at(start);
       f.virus_ss();
       const int32_t b = start + 3;
       f.save_host_word(b + 0x5eb, HEADER_SS);
       f.save_host_word(b + 0x5e7, HEADER_IP);
       f.save_host_word(b + 0x5e9, HEADER_CS);
       return b;
     }},
    {"R47_row56_exe", 56, HostShape::exe, 1536,
     [](Infector& f) {
       const int32_t b = f.append(f.virus_length());
       f.code_start_at(b);
       f.virus_ss();
       f.save_host_word(b + 8, HEADER_SS);
       f.save_host_word(b + 4, HEADER_IP);
       f.save_host_word(b + 6, HEADER_CS);
       return b;
     }},
    // The entry point lies in the virus's code segment, past its start.
    {"R61_row72_exe", 72, HostShape::exe, 1536,
     [](Infector& f) {
       const int32_t start = f.append(0x600);
       const int32_t code_start = start - 0x10;
       f.code_start_at(code_start, 0x10);
       f.virus_stack();
       const int32_t b = code_start + 1359;
       keep_registers(f, b + 0x52, b + 0x54, b + 0x65, b + 0x67);
       return b;
     }},

    // Decoding repairs
    {"R7_count_682", 6, HostShape::com, 1200, [](Infector& f) { return infect_r7(f, 0x682); }},
    {"R7_count_685", 6, HostShape::com, 1200, [](Infector& f) { return infect_r7(f, 0x685); }},
    {"R60_row70", 70, HostShape::com, 1200, [](Infector& f) { return infect_r60(f, 0x600); }},
    {"R60_row71_count_0", 71, HostShape::com, 1200, [](Infector& f) { return infect_r60(f, 0); }},
    {"R29_row33", 33, HostShape::com, 1200, [](Infector& f) { return infect_r29(f, {}); }},
    {"R29_row33_swapped", 33, HostShape::com, 1200,
     [](Infector& f) { return infect_r29(f, {.swapped = true}); }},
};

}  // namespace

// The saved bytes lie behind two pointers: Q, the word at offset 1 (the
// jump's displacement), and P = W(Q) + 0x??06 − 0x100, where the low byte 06
// belongs to the signature and the high byte is the recipe's.
int32_t infect_r27(Infector& f, uint8_t pointer_high) {
  const int32_t b = f.append(f.virus_length());
  jump(f, b - 3);
  const int32_t added = 0x06 | (pointer_high << 8);
  const int32_t saved = (b - 3) + added - 0x100;
  f.overwrite_start(0x20);
  f.put_word(b + 0x8f9, 1 + 0x100);
  f.put_word(b + 0x8fd, u16(added));
  f.put_word(b + 0x900, 0x20);
  f.save_host(saved, 0, 0x20);
  return b;
}

// The virus sits in front: (word + 0x200) mod 65536 bytes of it.
int32_t infect_r40(Infector& f, uint16_t word) {
  f.prepend(u16(word + 0x200));
  f.put_byte(0, 0xEB);  // L24: the short jump's target
  f.put_byte(1, 0x10);
  const int32_t b = 0x12;
  f.put_word(b + 0x11, word);
  return b;
}

int32_t infect_r8(Infector& f, uint16_t variant) {
  const int32_t length = variant == 0x4ec ? 0x500 : f.virus_length();
  const int32_t b = f.append(length);
  jump(f, b + 3);  // L7: J − 3
  f.put_word(b + 0x1a, variant);
  f.overwrite_start(10);
  f.save_host(b + variant - 0x100, 0, 10);
  return b;
}

// The virus starts 0x12b bytes past the base; the count word gives its length.
int32_t infect_r7(Infector& f, uint16_t count) {
  const int32_t start = f.append(1701 + count - 0x682);
  const int32_t b = start - 0x12b;
  jump(f, b + 296);  // L6: J − 296
  f.put_word(b + 0x143, count);
  f.save_host(b + 0x158, 0, 3);
  encipher_address_and_count(f, b + 0x14d, count);
  return b;
}

int32_t infect_r60(Infector& f, uint16_t count) {
  const int32_t b = f.append(f.virus_length());
  jump(f, b - 2);  // L34: J + 2
  f.put_word(b + 0x19, count);
  f.save_host(b + 0x2e, 0, 3);
  encipher_address_and_count(f, b + 0x23, count);
  return b;
}

// A decoder of loads and XORs at the virus's start, then the enciphered body.
// Every other byte the routine scans is a NOP, so only the planted loads count.
int32_t infect_r29(Infector& f, DecoderLoads loads) {
  constexpr uint8_t NOP = 0x90;
  constexpr uint16_t KEY = 0x1234;
  constexpr uint16_t COUNT = 0x80;
  constexpr int32_t SCAN = 0x20;
  const int32_t start = f.append(0x100);
  jump(f, start - 3);
  f.match_without_signatures();
  const int32_t body = start + SCAN;
  const int32_t saved = body + 0x40;
  const auto put_load = [&f](int32_t at, uint8_t opcode, int32_t value) {
    f.put_byte(at, opcode);
    f.put_word(at + 1, u16(value));
  };
  put_load(start, 0xbf, body + COM_LOAD_ADDRESS);          // MOV DI
  put_load(start + 3, 0xb8, KEY);                          // MOV AX
  if (loads.key_count) put_load(start + 6, 0xb9, COUNT);   // MOV CX
  f.put_word(start + 9, loads.swapped ? 0x0531 : 0x0D31);  // the two XORs L18 looks for
  f.put_word(start + 11, loads.swapped ? 0x0D31 : 0x0531);
  f.fill(start, SCAN, NOP);
  if (loads.saved_pointer) put_load(body + 4, 0xba, saved + 0x70);  // MOV DX
  f.fill(body, SCAN, NOP);
  f.save_host(saved, 0, 3);
  f.xor_word_steps(body, COUNT,
                   [](int32_t i) { return static_cast<uint16_t>(u16(KEY + i) ^ u16(COUNT - i)); });
  return loads.swapped ? 1 : 0;
}

std::vector<uint8_t> make_host(HostShape shape, size_t size) {
  switch (shape) {
    case HostShape::com:
      return com_host(size);
    case HostShape::com_with_jump:
      return com_host(size, true);
    case HostShape::exe:
      return exe_host(size);
    case HostShape::exe_with_relocations:
      return exe_host(size, 3);
  }
  return {};
}

std::span<const RepairCase> repair_cases() { return cases; }

const RepairCase& repair_case(const char* name) {
  for (const RepairCase& c : cases) {
    if (std::strcmp(c.name, name) == 0) return c;
  }
  ADD_FAILURE() << "no repair case " << name;
  return cases[0];
}

void PrintTo(const RepairCase& repair_case, std::ostream* out) { *out << repair_case.name; }

Infection infect(const RepairCase& repair_case) {
  return infect(repair_case, make_host(repair_case.host, repair_case.host_size));
}

Infection infect(const RepairCase& repair_case, std::vector<uint8_t> host) {
  return infect(repair_case.row, std::move(host), repair_case.infect);
}

Infection infect(int row, std::vector<uint8_t> host,
                 const std::function<int32_t(Infector&)>& recipe) {
  Infector f(std::move(host), row);
  const int32_t base = recipe(f);
  if (!f.planted()) f.plant(base);
  return {f.file(), with_length_fields(f.expected()), base};
}

bool load_and_match(const Infection& infection, int row) {
  const std::vector<uint8_t>& file = infection.file;
  const bool exe = file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
  load_file(file, exe ? KIND_EXE : KIND_COM);
  if (virus_match(1) != 1) {
    ADD_FAILURE() << "row " << row << " not found";
    return false;
  }
  const FileContext& context = file_context();
  if (context.virus_number != row + 1 || context.base != infection.base) {
    ADD_FAILURE() << "found row " << context.virus_number - 1 << " at " << context.base
                  << ", not row " << row << " at " << infection.base;
    return false;
  }
  return true;
}

}  // namespace rs::test
