#pragma once

#include <cstdint>
#include <type_traits>

#include "scan/file_image.h"

// The steps the repair routines are built from, in the notation of their
// tables: b the base the locate routine found, S the image size at the moment
// of the step, V the virus length, W(x) and B(x) the word and byte at x.
//
// A step that cannot be carried out inside the image (an offset before the
// start or past the end, a count the cut cannot take) changes nothing and
// sets the image's fault flag, just as a read or write outside the image
// does; repair_run turns a raised flag into a failed repair.
namespace rs::repair {

inline int32_t b() { return file_context().base; }
inline int32_t S() { return file_context().size; }
inline uint16_t V() { return file_context().virus_length; }
inline uint16_t W(int32_t x) { return image_word(x); }
inline uint8_t B(int32_t x) { return image_byte(x); }
inline bool is_com() { return file_context().kind == KIND_COM; }
inline uint16_t low16(int32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }

// EXE header words that the routines rewrite.
inline constexpr int32_t EXE_LAST_PAGE = 0x02;
inline constexpr int32_t EXE_PAGES = 0x04;
inline constexpr int32_t EXE_RELOCATIONS = 0x06;
inline constexpr int32_t EXE_HEADER_PARAGRAPHS = 0x08;
inline constexpr int32_t EXE_SS = 0x0e;
inline constexpr int32_t EXE_SP = 0x10;
inline constexpr int32_t EXE_IP = 0x14;
inline constexpr int32_t EXE_CS = 0x16;
inline constexpr int32_t EXE_RELOCATION_TABLE = 0x18;

// The largest count one cut takes: the cut's count is a signed 16-bit number.
inline constexpr int32_t CUT_LIMIT = 0x7FFF;

// Marks the running repair as failed.
void step_refused();

// Removes n bytes at o: refused unless all of them lie inside the image and
// n fits the cut.
void cut(int32_t o, int32_t n);
// The last n bytes go.
void cut_end(int32_t n);
// Everything from o to the end goes; the size becomes o.
void truncate_at(int32_t o);
// Word 0 ← W(x), then byte 2 ← B(x + 2): the host's first three bytes.
void restore_start3(int32_t x);
// Word 1 ← W(x) − 0x103: the jump at offset 0 goes to the run-time address kept at x.
void set_jump_target(int32_t x);

// count byte copies in ascending order: byte to + i ← B(from + i).
void copy_bytes(int32_t to, int32_t from, int32_t count);
// count word copies, each step moving on by `step` bytes: word to + i·step ←
// W(from + i·step). With step 1 every copy reads a byte the one before wrote.
void copy_words(int32_t to, int32_t from, int32_t count, int32_t step);

// The file length the header's page fields declare, virus included.
int32_t exe_declared_size();
// size ← exe_declared_size; refused when that is negative or more than the
// bytes the load brought in.
void size_from_header();
// Word 2 ← S & 0x1ff; word 4 ← (S + 511) / 512.
void set_length_fields();
// (W(8) + W(0x16)) × 16 + W(0x14): the image offset of the EXE's entry point.
int32_t entry_offset();

// SS, SP, IP and CS from the words at these offsets, in this order.
void restore_exe_registers(int32_t ss_at, int32_t sp_at, int32_t ip_at, int32_t cs_at);
// IP, then CS.
void restore_entry(int32_t ip_at, int32_t cs_at);

// Runs a routine's steps with the fault flag cleared and gives 1 only when
// no step left the image. Steps that return a bool say with false that this
// routine cannot repair the file.
template <typename Steps>
uint16_t repair_run(Steps steps) {
  file_image().fault = false;
  if constexpr (std::is_same_v<std::invoke_result_t<Steps>, bool>) {
    if (!steps()) return 0;
  } else {
    steps();
  }
  return file_image().fault ? 0 : 1;
}

}  // namespace rs::repair
