#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rs {

class Pc;

// The PC's memory from a raw dump file, from address 0 (a shorter file leaves
// the rest zero). Finds the chain of memory control blocks (or takes
// `first_mcb`), points DOS's list of lists at it and puts this program where
// DOS would have loaded it. The dump's bytes are left as they are. When
// asked, says in one line which first block is used and how it was found.
bool load_memory_dump(Pc& machine, const std::string& file, std::optional<uint16_t> first_mcb,
                      std::string& error, std::string* first_block_line = nullptr);

}  // namespace rs
