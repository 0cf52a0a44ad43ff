#pragma once

namespace rs {

class Pc;

// A freshly booted DOS with 640 KiB and nothing resident: the interrupt
// vectors, the BIOS data area, DOS and its list of lists, the shell, and this
// program loaded in the last block of the chain.
void build_clean_dos_memory(Pc& machine);

// Whether the block in front of this program's PSP is the one that
// build_clean_dos_memory made for it (a dump's program block is a free one).
bool program_block_is_ours(const Pc& machine);

// Loads a resident monitor in front of this program, as if DOS had loaded it
// first: a block of its own, taken from the start of this program's block,
// which moves up. Installs it on the BIOS disk interrupt.
void load_monitor_before_program(Pc& machine);

}  // namespace rs
