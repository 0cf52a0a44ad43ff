#include "report/memory_engines.h"

#include <array>

#include "common/part_state.h"
#include "common/report_streams.h"
#include "platform/pc.h"
#include "report/engine_lines.h"

namespace rs {

namespace {

EngineSubject memory_subject() {
  EngineSubject subject;
  subject.target = EngineTarget::memory;
  subject.host_path = pc().host.memory_file;
  subject.kind = "memory";
  return subject;
}

}  // namespace

MemoryEngineState& memory_engine_state() { return PartState<MemoryEngineState>::current(); }

void engine_test_memory() {
  if (!pc().host.engines_asked()) return;
  const std::array<std::span<const uint8_t>, 1> pieces = {pc().memory.bytes()};
  const EngineSubject subject = memory_subject();
  EngineAnswer answer = pc().host.engines_scan(pieces, subject);
  tell_engine_answer(subject, answer);
  if (!answer.empty()) memory_engine_state().waiting = std::move(answer);
}

void report_memory_engine_answer() {
  auto& waiting = memory_engine_state().waiting;
  if (!waiting) return;
  {
    const ChannelsTogether one_result;
    report_engine_answer(memory_subject(), *waiting, false);
  }
  waiting.reset();
}

}  // namespace rs
