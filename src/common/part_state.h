#pragma once

#include <cstdlib>

namespace rs {

// The program's state lives in one object, made after the PC and destroyed
// before it (ProgramState). Each layer reaches its own part through an
// accessor such as ui_state(), which returns the part that object holds. The
// part made last is the one that stands.
template <typename State>
class PartState {
 public:
  PartState() { current_ = &value; }
  ~PartState() {
    if (current_ == &value) current_ = nullptr;
  }
  PartState(const PartState&) = delete;
  PartState& operator=(const PartState&) = delete;

  // The part of the program state that stands now; a call without one is a
  // fault of the caller.
  static State& current() {
    if (!current_) std::abort();
    return *current_;
  }
  static bool exists() { return current_ != nullptr; }

  State value{};

 private:
  static inline State* current_ = nullptr;
};

}  // namespace rs
