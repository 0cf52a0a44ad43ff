#pragma once

#include "common/findings.h"
#include "common/message_catalogue.h"
#include "common/options.h"
#include "common/part_state.h"
#include "common/program_exit.h"

namespace rs {

// The program's state is built layer on layer: the parts of a layer are its
// own pieces over the parts of the layers below, up to the whole of it in
// ProgramState. A test of a layer makes the parts up to that layer alone.
// These are common's pieces.
struct CommonParts {
  PartState<ProgramExitRoutine> exit;
  PartState<FindingsState> findings;
  PartState<MessageState> messages;
  PartState<OptionsState> options;
};

}  // namespace rs
