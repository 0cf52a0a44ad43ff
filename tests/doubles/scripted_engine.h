#pragma once

#include <cstdint>
#include <vector>

#include "platform/services/signature_engine.h"

namespace rs {

// A signature engine for tests: it gives the same answer for every thing it
// is handed, and keeps what it was told of each and its bytes.
class ScriptedEngine : public SignatureEngine {
 public:
  explicit ScriptedEngine(EngineAnswer answer = {}) : answer_(std::move(answer)) {}

  void scan(std::span<const uint8_t> bytes, const EngineSubject& subject, EngineAnswer& answer) override {
    subjects.push_back(subject);
    handed.emplace_back(bytes.begin(), bytes.end());
    answer.matches.insert(answer.matches.end(), answer_.matches.begin(), answer_.matches.end());
    answer.misses.insert(answer.misses.end(), answer_.misses.begin(), answer_.misses.end());
  }

  std::vector<EngineSubject> subjects;
  std::vector<std::vector<uint8_t>> handed;

 private:
  EngineAnswer answer_;
};

}  // namespace rs
