#pragma once

#include <string>
#include <vector>

#include "platform/bios_disk.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/services/host_services.h"
#include "platform/services/printer.h"
#include "platform/services/report_file.h"
#include "platform/video.h"

namespace rs {

// The machine the DOS program runs on. The program's Parts reach it only
// through pc(), so a test can build a fresh one for every case.
class Pc {
 public:
  Pc(KeySource& keys, Printer& printer_device, uint8_t video_mode = 3)
      : video(video_mode), keyboard(keys), printer(&printer_device) {}
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Video video;
  Keyboard keyboard;
  Memory memory;
  Dos dos;
  BiosDisk disk;
  // Lines for standard error that the program leaves for the user, told by
  // the host once the run is over (a line of a message file left out).
  std::vector<std::string> notes;
  // What the host does beyond DOS and the BIOS, over this PC's drives.
  HostServices host{dos, notes};
  Printer* printer;
  // VIRUS.DAT; the host puts a file of its own here. Until it does, the
  // file cannot be opened.
  ReportFile* report_file = &no_report_;

 private:
  NoReportFile no_report_;
};

// The PC the program runs on; set by the host or by a test.
Pc& pc();
void set_pc(Pc* machine);

}  // namespace rs
