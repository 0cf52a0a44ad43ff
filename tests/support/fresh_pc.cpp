#include "support/fresh_pc.h"

namespace rs::test {

FreshPc::FreshPc() : machine(std::make_unique<Pc>(keys, printer)) {
  machine->report_file = &report_file;
  auto drive = std::make_unique<MemoryDrive>();
  drive_c = drive.get();
  machine->dos.mount('C', std::move(drive));
  machine->dos.set_current_drive(2);
  // Drive C: is a fixed disk, so the first hard disk is there, blank.
  machine->disk.attach(0x80, std::make_unique<MemoryDisk>(DiskGeometry{1, 16, 63}));
  set_pc(machine.get());
  state = std::make_unique<ProgramState>();
}

// The state goes while this PC still stands: an open report file belongs to
// its DOS.
FreshPc::~FreshPc() {
  state.reset();
  set_pc(nullptr);
}

void FreshPc::restart() {
  state.reset();
  state = std::make_unique<ProgramState>();
}

void FreshPc::type(std::string_view script) {
  const std::string error = keys.add_script(script);
  ASSERT_TRUE(error.empty()) << error;
}

}  // namespace rs::test
