#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rs {

class Pc;

// Fills the PC's memory: a clean DOS layout, or a raw dump from address 0
// (first_mcb overrides the search for the first memory control block). Sets
// the list of lists and this program's own segment. False with one error line
// when the dump cannot be used. For a dump, `first_block_line` (when given)
// receives the line that says where its chain of blocks starts and why.
bool build_memory(Pc& machine, const std::optional<std::string>& dump_file,
                  std::optional<uint16_t> first_mcb, std::string& error,
                  std::string* first_block_line = nullptr);

// Puts an emulated resident monitor into the PC: its control block in memory
// and its answer on the BIOS disk interrupt.
void install_resident_monitor(Pc& machine);

// Writes the whole megabyte to a file.
bool write_memory(const Pc& machine, const std::string& file, std::string& error);

}  // namespace rs
