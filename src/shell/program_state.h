#pragma once

#include "scan/scan_parts.h"
#include "shell/program.h"

namespace rs {

// Everything the program keeps for the run, each Part's state in its place:
// made after the PC and destroyed before it, so that nothing it holds
// outlives what it points into. Each Part reaches its own piece through its
// accessor (ui_state(), ...). A test makes a fresh one for every case. The
// pieces of the layers below come first, and are made in that order.
class ProgramState : public ScanParts {
 public:
  ProgramState();

  PartState<ShellState> shell;
};

}  // namespace rs
