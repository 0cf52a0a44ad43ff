#pragma once

#include <functional>
#include <string>

namespace rs {

// DOS's exit call (terminate with a return code) does not return. Here it
// unwinds to the entry of the program run (run_program), which hands the
// status back to its caller: the host's main or a test.
struct DosExit {
  int status = 0;
  std::string message;  // a host-level reason, shown on standard error; empty for DOS ends
};

// A program ended by Ctrl-C: DOS tells such an end apart from a normal one,
// and a Linux shell gives an interrupted program 128 + SIGINT.
inline constexpr int CTRL_C_STATUS = 130;

// The run ends at once with `status`, without the steps of program_exit;
// `message` is the line for standard error of an end the host asks for.
[[noreturn]] void dos_exit(int status, std::string message = {});

// Runs the DOS program body and returns its exit status.
int run_program(const std::function<void()>& body);
// The same; message receives the end's host-level reason (empty for DOS ends).
int run_program(const std::function<void()>& body, std::string& message);

}  // namespace rs
