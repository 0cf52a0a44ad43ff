#include "platform/program_end.h"

#include <utility>

namespace rs {

void end_program(int status, std::string message) {
  throw ProgramEnded{status, std::move(message)};
}

int run_program(const std::function<void()>& body) {
  std::string message;
  return run_program(body, message);
}

int run_program(const std::function<void()>& body, std::string& message) {
  message.clear();
  try {
    body();
  } catch (const ProgramEnded& end) {
    message = end.message;
    return end.status;
  }
  return 0;
}

}  // namespace rs
