#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "scan/virus_table.h"

namespace rs::test {

// Inert files that a row of the virus table recognises. A file is built in
// two steps: first the header fields or the jump that the row's locate routine
// reads, chosen so that the routine gives a wanted base; then the row's two
// signatures at base + offset1 and base + offset2. Every other byte is 0.
// Nothing in such a file is code: it only carries the bytes the match looks at.
//
// Layouts by the kind asked for:
// - COM (kind 1): a near jump E9h with displacement J at offset 0 (or a short
//   jump EBh for the routines that read one), or the few words the routine
//   reads (W(1), W(3), W(14), or header-like fields at 8, 20 and 22 for the
//   routines without a kind test); never "MZ" at offset 0.
// - EXE (kind 0): a 28-byte header: "MZ", length fields that agree with the
//   file size, 2 header paragraphs, relocation table at 1Ch, and the initial
//   CS:IP (W(22), W(20)) that puts the code start or the entry point where the
//   base needs it. A routine that reads a jump from an EXE (its row accepts only
//   COM files) gets what the header bytes give: J = 5Ah + 256 × B(2).
// Row 33 has no usable signatures (both at offset 0): its file carries the two
// words its search looks for, 0D31h and 0531h, at T + 4 and T + 10 after the
// jump target T; base 0 plants them in that order, base 1 swapped.

struct PlantOptions {
  int32_t size = 0;      // exact file size; 0: as small as holds the bytes and virus_length
  int32_t min_base = 0;  // where plant_row starts looking for a base
  bool short_jump = false;  // for a routine that takes either jump (L28): EBh instead of E9h
  uint16_t jump = 0;     // row 33: the displacement J of the jump before the two words
};

struct PlantedFile {
  std::vector<uint8_t> bytes;
  int32_t base = 0;  // what the row's locate routine gives for these bytes
};

// The file for row `row` laid out as `kind` (KIND_EXE or KIND_COM) whose
// locate routine gives `base`; nullopt when the routine cannot give that base
// for that layout, or the signatures would fall on bytes the layout needs or
// outside the requested size. The row's own kinds are not checked, so a file
// of the wrong kind can be built on purpose.
std::optional<PlantedFile> plant_row_at(int row, uint16_t kind, int32_t base,
                                        const PlantOptions& options = {});

// As plant_row_at with the smallest base from options.min_base upward that
// works (within 128 KiB of it); nullopt when none does.
std::optional<PlantedFile> plant_row(int row, uint16_t kind, const PlantOptions& options = {});

// The inert file that row `row` finds, as a COM program (a failure of the
// test, and no bytes, where the row cannot be planted so).
std::vector<uint8_t> infected_com(int row);

// True when the row's kinds accept files of this kind (KIND_EXE or KIND_COM).
bool row_accepts(int row, uint16_t kind);

// Number of the row's locate routine (1 for L1 ...).
int locate_number(int row);

// The row's two signatures at base + offset1 and base + offset2 of bytes,
// which grows with zeros when it is too short.
void plant_signatures(std::vector<uint8_t>& bytes, int row, int32_t base);

// A little-endian word at offset of bytes, which grows with zeros if needed.
void put_word(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);

// An EXE of `size` bytes (at least 28) with a header whose length fields fit
// the size and whose fields at 8, 14, 20 and 22 hold the given words.
struct ExeFields {
  uint16_t header_paragraphs = 2;  // W(8)
  uint16_t initial_ss = 0;         // W(14)
  uint16_t initial_ip = 0;         // W(20)
  uint16_t initial_cs = 0;         // W(22)
};
std::vector<uint8_t> exe_file(const ExeFields& fields, size_t size);

// Puts bytes into the file image as a load would (chunks taken as needed,
// never cleared) and fills FileContext: path, attributes, size and the kind
// a load takes from the extension. No drive is involved.
void load_file(std::span<const uint8_t> bytes, uint16_t extension_kind,
               uint16_t attributes = 0x20, std::string_view path = "C:\\TEST.COM");

}  // namespace rs::test
