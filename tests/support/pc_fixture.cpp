#include "support/pc_fixture.h"

namespace rs::test {

PcTest::PcTest() : machine(std::make_unique<Pc>(keys, printer)) {
  machine->report_file = &report_file;
  auto drive = std::make_unique<MemoryDrive>();
  drive_c = drive.get();
  machine->dos.mount('C', std::move(drive));
  machine->dos.set_current_drive(2);
  // Drive C: is a fixed disk, so the first hard disk is there, blank.
  machine->disk.attach(0x80, std::make_unique<MemoryDisk>(DiskGeometry{1, 16, 63}));
  set_pc(machine.get());
}

PcTest::~PcTest() { set_pc(nullptr); }

void PcTest::type(std::string_view script) {
  const std::string error = keys.add_script(script);
  ASSERT_TRUE(error.empty()) << error;
}

}  // namespace rs::test
