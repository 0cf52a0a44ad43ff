#pragma once

#include "shell/program_state.h"
#include "support/pc_fixture.h"

namespace rs::test {

// A fresh PC and the whole program's state, for the tests of the scan, the
// shell and what runs them.
using FreshPc = LayerTest<ProgramState>;

}  // namespace rs::test
