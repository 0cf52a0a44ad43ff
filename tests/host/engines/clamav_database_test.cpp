// ClamAV's database loaded into the process: signatures of a database the
// test writes, archives left to the walk, and databases that cannot be used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/engines/clamav_database.h"
#include "support/clamd_daemon.h"
#include "support/disk_images.h"

namespace rs::test {
namespace {

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class ClamavDatabaseTest : public ::testing::Test {
 protected:
  std::unique_ptr<SignatureEngine> load(const ClamavDatabase& database) {
    write_clamav_database(dir.file("db"), database);
    std::string error;
    uint32_t signatures = 0;
    auto engine = load_clamav_database(dir.file("db"), signatures, error);
    EXPECT_TRUE(engine) << error;
    EXPECT_EQ(signatures, database.body_lines.size() + database.hash_lines.size());
    return engine;
  }

  static EngineAnswer scan(SignatureEngine& engine, const std::vector<uint8_t>& bytes) {
    EngineAnswer answer;
    engine.scan(bytes, {EngineTarget::file, "C:\\X.COM", "", "COM", ""}, answer);
    return answer;
  }

  TempDir dir;
};

TEST_F(ClamavDatabaseTest, BodyAndHashSignaturesFindWhatTheyDescribe) {
  const std::vector<uint8_t> sample = bytes_of("an inert sample, whole");
  write_file(dir.file("sample.com"), sample);
  const auto engine = load({{body_signature("Test.Body-1", bytes_of("PLANTED-BODY"))},
                            {hash_signature_of_file(dir.file("sample.com"), "Test.Hash-1")}});
  ASSERT_TRUE(engine);
  struct Case {
    std::vector<uint8_t> bytes;
    std::string found;  // empty: nothing
  };
  const Case cases[] = {
      {bytes_of("xx PLANTED-BODY xx"), "Test.Body-1.UNOFFICIAL"},
      {sample, "Test.Hash-1.UNOFFICIAL"},
      {bytes_of("an inert sample, whole!"), ""},
      {bytes_of("PLANTED-BOD"), ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    const EngineAnswer answer = scan(*engine, c.bytes);
    EXPECT_TRUE(answer.misses.empty());
    if (c.found.empty()) {
      EXPECT_TRUE(answer.matches.empty()) << std::string(c.bytes.begin(), c.bytes.end());
      continue;
    }
    ASSERT_EQ(answer.matches.size(), 1u) << c.found;
    EXPECT_EQ(answer.matches[0].engine, "ClamAV");
    EXPECT_EQ(answer.matches[0].name, c.found);
  }
}

TEST_F(ClamavDatabaseTest, ArchivesAreLeftToTheWalk) {
  // The member's hash is in the database; clamscan, which unpacks the ZIP,
  // finds it there. Handed the ZIP itself, the engine does not open it: the
  // walk hands it the member, under the member's own path.
  write_file(dir.file("member.com"), bytes_of("the member of an archive, inert"));
  run_tool("cd " + shell_quoted(dir.path()) + " && zip -q -9 packed.zip member.com");
  const auto engine = load({{}, {hash_signature_of_file(dir.file("member.com"), "Test.Member-1")}});
  ASSERT_TRUE(engine);
  const std::string clamscan = run_tool("clamscan --no-summary -d " + shell_quoted(dir.file("db")) + " " +
                                        shell_quoted(dir.file("packed.zip")) + " || true");
  EXPECT_NE(clamscan.find("Test.Member-1.UNOFFICIAL FOUND"), std::string::npos) << clamscan;
  EXPECT_TRUE(scan(*engine, read_file(dir.file("packed.zip"))).matches.empty());
  EXPECT_EQ(scan(*engine, read_file(dir.file("member.com"))).matches.size(), 1u);
}

TEST_F(ClamavDatabaseTest, ADatabaseThatCannotBeUsedIsRefusedWithOneLine) {
  std::filesystem::create_directories(dir.file("empty"));
  write_clamav_database(dir.file("broken"), {{"Test.Broken:0:*:not-hex"}, {}});
  struct Case {
    std::string path;
    std::string says;
  };
  const Case cases[] = {
      {dir.file("empty"), "the database does not load"},
      {dir.file("missing"), "the database does not load"},
      {dir.file("broken"), "the database does not load"},
  };
  for (const Case& c : cases) {
    std::string error;
    uint32_t signatures = 0;
    EXPECT_FALSE(load_clamav_database(c.path, signatures, error)) << c.path;
    EXPECT_TRUE(error.starts_with("--clamav " + c.path + ": " + c.says)) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace rs::test
