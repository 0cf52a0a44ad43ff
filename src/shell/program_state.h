#pragma once

#include "common/findings.h"
#include "common/message_catalogue.h"
#include "common/options.h"
#include "common/part_state.h"
#include "common/program_exit.h"
#include "disk/disk_state.h"
#include "report/tallies.h"
#include "scan/file_image.h"
#include "scan/walk.h"
#include "shell/program.h"
#include "ui/screen.h"

namespace rs {

// Everything the program keeps for the run, each Part's state in its place:
// made after the PC and destroyed before it, so that nothing it holds
// outlives what it points into. Each Part reaches its own piece through its
// accessor (ui_state(), ...). A test makes a fresh one for every case.
class ProgramState {
 public:
  ProgramState();

  PartState<ProgramExitRoutine> exit;
  PartState<FindingsState> findings;
  PartState<MessageState> messages;
  PartState<OptionsState> options;
  PartState<UiState> ui;
  PartState<ScanTallies> tallies;
  PartState<DiskState> disk;
  PartState<FileImage> image;
  PartState<FileContext> file;
  PartState<WalkState> walk;
  PartState<ShellState> shell;
};

}  // namespace rs
