// A clamd started by the test: things streamed to it, its limit, a clamd
// that stops answering or goes away, and one that is not there at the start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/engines/clamd_socket.h"
#include "support/clamd_daemon.h"
#include "support/disk_images.h"

namespace rs::test {
namespace {

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

const ClamavDatabase PLANTED = {{body_signature("Test.Planted-1", bytes_of("PLANTED-FOR-CLAMD"))}, {}};

std::unique_ptr<SignatureEngine> open(const ClamdDaemon& daemon, int timeout_seconds = 30) {
  std::string version;
  std::string error;
  auto clamd = open_clamd(daemon.socket(), timeout_seconds, version, error);
  EXPECT_TRUE(clamd) << error;
  EXPECT_TRUE(version.starts_with("ClamAV ")) << version;
  return clamd;
}

EngineAnswer scan(SignatureEngine& clamd, const std::vector<uint8_t>& bytes) {
  EngineAnswer answer;
  clamd.scan(bytes, {}, answer);
  return answer;
}

TEST(ClamdSocketTest, StreamsEachThingAndTakesItsAnswer) {
  const ClamdDaemon daemon(PLANTED);
  ASSERT_TRUE(daemon.ready());
  const auto clamd = open(daemon);
  ASSERT_TRUE(clamd);
  // More than one chunk of the stream, the signature across chunks' border.
  std::vector<uint8_t> large(200 * 1024, 'x');
  const auto planted = bytes_of("PLANTED-FOR-CLAMD");
  std::copy(planted.begin(), planted.end(), large.begin() + 64 * 1024 - 5);
  for (const auto& bytes : {bytes_of("a PLANTED-FOR-CLAMD b"), large}) {
    const EngineAnswer found = scan(*clamd, bytes);
    ASSERT_EQ(found.matches.size(), 1u);
    EXPECT_EQ(found.matches[0].engine, "clamd");
    EXPECT_EQ(found.matches[0].name, "Test.Planted-1.UNOFFICIAL");
    EXPECT_TRUE(found.misses.empty());
  }
  const EngineAnswer clean = scan(*clamd, bytes_of("nothing here"));
  EXPECT_TRUE(clean.empty());
  EXPECT_TRUE(scan(*clamd, {}).empty());
}

TEST(ClamdSocketTest, MoreThanItsStreamTakesIsOverItsLimit) {
  const ClamdDaemon daemon(PLANTED, {"StreamMaxLength 1K"});
  ASSERT_TRUE(daemon.ready());
  const auto clamd = open(daemon);
  ASSERT_TRUE(clamd);
  const EngineAnswer answer = scan(*clamd, std::vector<uint8_t>(4096, 'x'));
  ASSERT_EQ(answer.misses.size(), 1u);
  EXPECT_EQ(answer.misses[0].reason, EngineMissReason::over_limit);
  EXPECT_NE(answer.misses[0].detail.find("size limit exceeded"), std::string::npos) << answer.misses[0].detail;
  EXPECT_EQ(scan(*clamd, bytes_of("PLANTED-FOR-CLAMD")).matches.size(), 1u) << "a small one still goes";
}

TEST(ClamdSocketTest, AClamdThatStopsAnsweringIsToldForEveryLaterThing) {
  const ClamdDaemon daemon(PLANTED);
  ASSERT_TRUE(daemon.ready());
  const auto clamd = open(daemon, 1);
  ASSERT_TRUE(clamd);
  daemon.pause();
  const EngineAnswer first = scan(*clamd, bytes_of("PLANTED-FOR-CLAMD"));
  ASSERT_EQ(first.misses.size(), 1u);
  EXPECT_EQ(first.misses[0].reason, EngineMissReason::failed);
  EXPECT_EQ(first.misses[0].detail, "no answer within 1 s");
  daemon.resume();
  const EngineAnswer later = scan(*clamd, bytes_of("PLANTED-FOR-CLAMD"));
  ASSERT_EQ(later.misses.size(), 1u);
  EXPECT_EQ(later.misses[0].detail, "clamd stopped answering earlier in the run");
  EXPECT_TRUE(later.matches.empty());
}

TEST(ClamdSocketTest, AClamdThatWentAwayIsAMissForEachThing) {
  std::unique_ptr<SignatureEngine> clamd;
  {
    const ClamdDaemon daemon(PLANTED);
    ASSERT_TRUE(daemon.ready());
    clamd = open(daemon);
    ASSERT_TRUE(clamd);
  }
  for (int i = 0; i < 2; ++i) {
    const EngineAnswer answer = scan(*clamd, bytes_of("PLANTED-FOR-CLAMD"));
    ASSERT_EQ(answer.misses.size(), 1u);
    EXPECT_TRUE(answer.misses[0].detail.starts_with("cannot reach clamd")) << answer.misses[0].detail;
  }
}

TEST(ClamdSocketTest, AClamdThatDoesNotAnswerAtTheStartIsOneLine) {
  const TempDir dir;
  write_file(dir.file("plain"), bytes_of("not a socket"));
  const std::string too_long = "/tmp/" + std::string(120, 'x');
  struct Case {
    std::string socket;
    std::string says;
  };
  const Case cases[] = {
      {dir.file("none.sock"), "clamd does not answer (cannot reach clamd ("},
      {dir.file("plain"), "clamd does not answer (cannot reach clamd ("},
      {too_long, "longer than a unix socket's can be"},
  };
  for (const Case& c : cases) {
    std::string version;
    std::string error;
    EXPECT_FALSE(open_clamd(c.socket, 1, version, error)) << c.socket;
    EXPECT_TRUE(error.starts_with("--clamd " + c.socket + ": ")) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace rs::test
