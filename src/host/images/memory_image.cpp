#include "host/images/memory_image.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/images/memory_dump.h"
#include "host/output_file.h"
#include "host/whole_transfer.h"
#include "platform/machine/clean_dos_memory.h"
#include "platform/machine/monitor_placement.h"
#include "platform/pc.h"

namespace rs {
namespace {

// The BIOS's intra-application communication area, 0040:00F0, which no
// phase of the memory scan reads: a DOS chain starts well above it.
constexpr FarPointer DUMP_MONITOR_BLOCK = {0x0040, 0x00F0};

}  // namespace

bool build_memory(Pc& machine, const std::optional<std::string>& dump_file,
                  std::optional<uint16_t> first_mcb, std::string& error, std::string* first_block_line) {
  if (!dump_file) {
    build_clean_dos_memory(machine);
    return true;
  }
  return load_memory_dump(machine, *dump_file, first_mcb, error, first_block_line);
}

// In our own layout the monitor is loaded like any resident program. A dump's
// blocks are its own and the scan reads them, so there the control block goes
// where the scan never looks, and only those 8 bytes change.
void install_resident_monitor(Pc& machine) {
  if (program_block_is_ours(machine)) {
    load_monitor_before_program(machine);
  } else {
    place_monitor(machine, DUMP_MONITOR_BLOCK);
  }
}

bool write_memory(const Pc& machine, const std::string& file, std::string& error) {
  std::string why;
  UniqueFd out = open_output(file, {true, false, nullptr}, why);
  if (!out) {
    error = "cannot write memory to " + file + ": " + why;
    return false;
  }
  if (!write_all(out.get(), machine.memory.bytes()) || ::close(out.release()) != 0) {
    error = "cannot write memory to " + file + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace rs
