#include "fuzz_pc.h"

#include <string>

#include "common/message_catalogue.h"
#include "shell/message_file.h"

namespace rs::fuzz {

FuzzPc::FuzzPc(std::string_view key_script) : machine(std::make_unique<Pc>(keys, printer)) {
  if (!keys.add_script(key_script).empty()) broken("the target's own key script");
  machine->report_file = &report_file;
  auto drive = std::make_unique<MemoryDrive>();
  drive_c = drive.get();
  machine->dos.mount('C', std::move(drive));
  machine->dos.set_current_drive(2);
  set_pc(machine.get());
  state = std::make_unique<ProgramState>();
}

// The state is dropped while this PC still stands: an open file belongs to
// its DOS.
FuzzPc::~FuzzPc() {
  state.reset();
  set_pc(nullptr);
}

void FuzzPc::restart() {
  state.reset();
  state = std::make_unique<ProgramState>();
}

void FuzzPc::install_home_file(std::string_view name, std::span<const uint8_t> content) {
  auto drive = std::make_unique<MemoryDrive>();
  drive->add_file(name, {content.begin(), content.end()});
  drive->set_write_protected(true);
  machine->dos.mount('Z', std::move(drive));
  find_home_dir("Z:\\RETROSCN.EXE");
}

}  // namespace rs::fuzz
