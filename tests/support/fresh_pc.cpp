#include "support/fresh_pc.h"

#include "disk/drive_access.h"
#include "report/tallies.h"
#include "scan/file_image.h"
#include "scan/walk.h"
#include "shell/messages.h"
#include "shell/options.h"
#include "shell/program.h"
#include "ui/screen.h"

namespace rs::test {

void reset_program_state() {
  image_reset();
  file_context() = FileContext{};
  ui_state() = UiState{};
  message_state() = MessageState{};
  options_state() = OptionsState{};
  program_state() = ProgramState{};
  scan_tallies() = ScanTallies{};
  disk_state() = DiskState{};
  walk_state() = WalkState{};
}

FreshPc::FreshPc() : machine(std::make_unique<Pc>(keys, printer)) {
  auto drive = std::make_unique<MemoryDrive>();
  drive_c = drive.get();
  machine->dos.mount('C', std::move(drive));
  machine->dos.set_current_drive(2);
  // Drive C: is a fixed disk, so the first hard disk is there, blank.
  machine->disk.attach(0x80, std::make_unique<MemoryDisk>(DiskGeometry{1, 16, 63}));
  set_pc(machine.get());
  reset_program_state();
}

// The state is dropped while this PC still stands: an open report file
// belongs to its DOS.
FreshPc::~FreshPc() {
  reset_program_state();
  set_pc(nullptr);
}

void FreshPc::type(std::string_view script) {
  const std::string error = keys.add_script(script);
  ASSERT_TRUE(error.empty()) << error;
}

}  // namespace rs::test
