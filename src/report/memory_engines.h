#pragma once

#include <optional>

#include "platform/services/signature_engine.h"

namespace rs {

// What other signature engines found in the memory, from the memory check
// until the first turn's scan window tells it.
struct MemoryEngineState {
  std::optional<EngineAnswer> waiting;
};

MemoryEngineState& memory_engine_state();

// Hands the megabyte of memory, as the memory check finds it, to the other
// signature engines, and tells the findings' listener what they found; the
// result lines wait for the first scan window.
void engine_test_memory();

// The result lines of what the engines found in the memory, in the first
// turn that asks, and counted in that turn's summary.
void report_memory_engine_answer();

}  // namespace rs
