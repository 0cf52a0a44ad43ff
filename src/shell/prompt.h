#pragma once

namespace rs {

// 0 when a new command line was read, another value when the user quits.
int prompt_command_line();
void settings_dialog();

}  // namespace rs
