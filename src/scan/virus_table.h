#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rs {

using LocateRoutine = int32_t (*)();
using RepairRoutine = uint16_t (*)();

// The file kinds a row infects.
inline constexpr uint16_t KINDS_EXE = 1;
inline constexpr uint16_t KINDS_COM = 2;
inline constexpr uint16_t KINDS_UNTESTED = 4;  // carried by two rows; nothing tests it

inline constexpr size_t SIGNATURE_BYTES = 7;
using Signature = std::array<uint8_t, SIGNATURE_BYTES>;

struct VirusEntry {
  Signature signature1;
  int16_t offset1;
  Signature signature2;
  int16_t offset2;
  uint16_t virus_length;
  uint16_t kinds;
  RepairRoutine repair;
  LocateRoutine locate;
};

inline constexpr int VIRUS_COUNT = 73;
extern const std::array<VirusEntry, VIRUS_COUNT> virus_table;

// Leaves file_image().fault as it found it: locate formulas often point
// outside a file, and that says nothing about the caller's own accesses.
int virus_match(uint16_t with_header_test);
// A compare that reaches outside the file's bytes is unequal.
int signature_equal(int16_t offset, const Signature& signature);
int exe_header_mismatch();
// Repairs until the file matches no row: the number of repairs, or 0 when a
// repair routine failed (or left the image faulted, or 16 passes did not do).
int repair_until_clean();

inline constexpr int REPAIR_PASS_LIMIT = 16;

}  // namespace rs
