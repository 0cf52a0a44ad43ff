// What the PC's host services do with the signature engines the host gives:
// a thing's pieces joined once, every engine handed the same bytes and
// subject, their answers gathered in the order the engines were given.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "doubles/scripted_engine.h"
#include "support/pc_fixture.h"

namespace rs::test {
namespace {

class HostServicesTest : public PcTest {};

TEST_F(HostServicesTest, EveryEngineGetsThePiecesJoinedAndTheAnswersComeInTheirOrder) {
  EXPECT_FALSE(machine->host.engines_asked());
  auto first = std::make_unique<ScriptedEngine>(EngineAnswer{{{"YARA", "One", "default", {}, {}}}, {}});
  auto second = std::make_unique<ScriptedEngine>(
      EngineAnswer{{{"clamd", "Two", "", {}, {}}}, {{"clamd", EngineMissReason::over_limit, "too long"}}});
  ScriptedEngine& seen_first = *first;
  ScriptedEngine& seen_second = *second;
  machine->host.add_engine(std::move(first));
  machine->host.add_engine(std::move(second));
  ASSERT_TRUE(machine->host.engines_asked());

  const std::vector<uint8_t> a = {1, 2, 3};
  const std::vector<uint8_t> b = {4};
  const std::vector<uint8_t> c = {};
  const std::array<std::span<const uint8_t>, 3> pieces = {a, b, c};
  const EngineSubject subject{EngineTarget::file, "C:\\X.COM", "/h/X.COM", "COM", ""};
  const EngineAnswer answer = machine->host.engines_scan(pieces, subject);

  ASSERT_EQ(answer.matches.size(), 2u);
  EXPECT_EQ(answer.matches[0].name, "One");
  EXPECT_EQ(answer.matches[1].name, "Two");
  ASSERT_EQ(answer.misses.size(), 1u);
  EXPECT_EQ(answer.misses[0].reason, EngineMissReason::over_limit);
  for (const ScriptedEngine* engine : {&seen_first, &seen_second}) {
    ASSERT_EQ(engine->handed.size(), 1u);
    EXPECT_EQ(engine->handed[0], (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(engine->subjects[0].dos_path, "C:\\X.COM");
  }

  // A thing in one piece is handed as it is; a shorter one after a longer
  // one keeps nothing of it.
  const std::array<std::span<const uint8_t>, 1> one = {b};
  static_cast<void>(machine->host.engines_scan(one, subject));
  const std::array<std::span<const uint8_t>, 2> two = {c, b};
  static_cast<void>(machine->host.engines_scan(two, subject));
  EXPECT_EQ(seen_first.handed[1], std::vector<uint8_t>{4});
  EXPECT_EQ(seen_first.handed[2], std::vector<uint8_t>{4});
}

}  // namespace
}  // namespace rs::test
