#include "platform/dos_exit.h"

#include <utility>

namespace rs {

void dos_exit(int status, std::string message) { throw DosExit{status, std::move(message)}; }

int run_program(const std::function<void()>& body) {
  std::string message;
  return run_program(body, message);
}

int run_program(const std::function<void()>& body, std::string& message) {
  message.clear();
  try {
    body();
  } catch (const DosExit& end) {
    message = end.message;
    return end.status;
  }
  return 0;
}

}  // namespace rs
