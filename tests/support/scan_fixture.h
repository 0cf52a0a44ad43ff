#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/command_words.h"
#include "common/message_catalogue.h"
#include "common/options.h"
#include "platform/dos_exit.h"
#include "report/tallies.h"
#include "shell/switches.h"
#include "support/shell_fixture.h"
#include "ui/screen.h"
#include "ui/window_layouts.h"

namespace rs::test {

// One turn's scan as the drive loop runs it: the message catalogue loaded,
// the hit counts reset, the scan window open, and a typed command line read
// for its switches and walked.
class ScanTurnTest : public ShellTest {
 protected:
  void SetUp() override {
    load_catalogue();
    reset_hits();
    window_open(WindowName::scan, msg(52));
  }

  void scan(std::string_view line) {
    auto& typed = options_state().typed_line;
    typed.fill('\0');
    line.copy(typed.data(), typed.size() - 1);
    command_words().word_count = split_typed_line();
    ASSERT_EQ(run_program([] { parse_switches(command_words().word_count, command_words()); }), 0);
  }

  // The lines of the scan window, top to bottom, without trailing blanks.
  static std::vector<std::string> window_lines() {
    std::vector<std::string> lines;
    for (int row = 3; row <= 22; ++row) {
      std::string line = text_at(15, row, 51);
      line.erase(line.find_last_not_of(' ') + 1);
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }
};

}  // namespace rs::test
