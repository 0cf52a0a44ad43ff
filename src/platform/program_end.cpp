#include "platform/program_end.h"

#include <utility>

namespace rs {

void end_program(int status, std::string message) {
  throw ProgramEnded{status, std::move(message)};
}

int run_program(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnded& end) {
    return end.status;
  }
  return 0;
}

}  // namespace rs
