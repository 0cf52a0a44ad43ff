#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <vector>

#include "support/infected_host.h"

namespace rs::test {

// How the virus of one row infects a host, the inverse of the row's repair
// routine: the recipe builds the infection into the Infector and gives the
// base that the row's locate routine will find. Signatures are planted there
// afterwards unless the recipe planted them itself.
using Recipe = int32_t (*)(Infector&);

enum class HostShape { com, com_with_jump, exe, exe_with_relocations };

struct RepairCase {
  const char* name;  // a test name: routine, row, path
  int row;
  HostShape host;
  size_t host_size;
  Recipe infect;
};

void PrintTo(const RepairCase& repair_case, std::ostream* out);

std::vector<uint8_t> make_host(HostShape shape, size_t size);

// Every routine that can succeed, each of its paths, and the variants whose
// results differ.
std::span<const RepairCase> repair_cases();

// The one case of this name.
const RepairCase& repair_case(const char* name);

// The infected file of a case, or of a recipe over a given host.
struct Infection {
  std::vector<uint8_t> file;
  std::vector<uint8_t> expected;  // after the write-back's length rule
  int32_t base = 0;
};
Infection infect(const RepairCase& repair_case);
Infection infect(const RepairCase& repair_case, std::vector<uint8_t> host);
Infection infect(int row, std::vector<uint8_t> host,
                 const std::function<int32_t(Infector&)>& recipe);

// Loads an infected file and runs the match as the file check does: true when
// it finds `row` at the recipe's base.
bool load_and_match(const Infection& infection, int row);

// Recipes with a parameter, for the edges of their routines.
int32_t infect_r27(Infector& f, uint8_t pointer_high);  // high byte of the word at b + 0x8fd
int32_t infect_r40(Infector& f, uint16_t word);         // the word at b + 0x11
int32_t infect_r8(Infector& f, uint16_t variant);       // the word at b + 0x1a
int32_t infect_r7(Infector& f, uint16_t count);         // the count word at b + 0x143
int32_t infect_r60(Infector& f, uint16_t count);        // the count word at b + 0x19
struct DecoderLoads {
  bool key_count = true;      // the decoder loads CX
  bool saved_pointer = true;  // the decoded body loads DX
  bool swapped = false;       // the decoder's two XORs in the other order
};
int32_t infect_r29(Infector& f, DecoderLoads loads);

}  // namespace rs::test
