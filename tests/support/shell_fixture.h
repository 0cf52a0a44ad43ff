#pragma once

#include <gtest/gtest.h>

#include "common/message_catalogue.h"
#include "platform/dos_exit.h"
#include "shell/message_file.h"
#include "support/fresh_pc.h"
#include "support/home_fixture.h"
#include "support/screen_text.h"
#include "ui/screen.h"

namespace rs::test {

// A fresh PC with the program's home drive Z: (read-only) holding the message
// and title files of the build, and the screens the user saw at every key;
// the whole program's state.
class ShellTest : public HomeTest<ProgramState> {
 protected:
  // The catalogue of the build, as the program loads it at start-up.
  void load_catalogue() {
    install_home();
    find_home_dir("Z:\\RETROSCN.EXE");
    ASSERT_EQ(run_program(load_messages), 0);
  }
};

}  // namespace rs::test
