#include "host/helper_process.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "host/unique_fd.h"
#include "host/whole_transfer.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "doubles/memory_store.h"

namespace rs::test {
namespace {

// Runs helpers with $TMPDIR in a folder of the test's own, which must be
// empty again after every run.
class HelperProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    if (old) old_tmpdir_ = old;
    setenv("TMPDIR", temp_.path().c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    }
  }

  struct Run {
    HelperResult result;
    std::map<std::string, std::string> files;
  };

  Run run(const std::string& program, const std::vector<std::string>& arguments, const HelperLimits& limits = {},
          std::vector<uint8_t> archive = {}) {
    Run r;
    const MemoryStore store(std::move(archive), false);
    r.result = run_helper({program, arguments, "ARCHIVE"}, store, limits, [&](const HelperFile& file) {
      std::vector<uint8_t> bytes(static_cast<size_t>(file.size));
      EXPECT_TRUE(read_all_at(file.fd, bytes, 0)) << file.path;
      r.files[file.path] = std::string(bytes.begin(), bytes.end());
    });
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path())) << "left in $TMPDIR";
    return r;
  }

  TempFolder temp_;
  TempFolder outside_;

 private:
  std::string old_tmpdir_;
};

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  const std::string text = read_file(path);
  return {text.begin(), text.end()};
}

TEST_F(HelperProcess, ARealArchiverExtractsInItsFolderAndTheFilesComeBack) {
  std::ofstream(outside_ / "A.TXT") << "first";
  std::filesystem::create_directory(outside_ / "SUB");
  std::ofstream(outside_ / "SUB" / "B.TXT") << "second";
  ASSERT_EQ(run_process({"zip", "-qr", "T.ZIP", "A.TXT", "SUB"}, {outside_.path().string(), {}}).status, 0);
  const Run r = run("/usr/bin/unzip", {"-q", "ARCHIVE"}, {}, file_bytes(outside_ / "T.ZIP"));
  EXPECT_EQ(r.result.outcome, HelperOutcome::done) << r.result.reason;
  EXPECT_EQ(r.files, (std::map<std::string, std::string>{{"A.TXT", "first"}, {"SUB/B.TXT", "second"}}));
}

TEST_F(HelperProcess, AFailureIsDamageAndWhatItMadeStillComesBack) {
  const Run r = run("/usr/bin/unzip", {"-q", "ARCHIVE"}, {}, {'P', 'K', 3, 4, 0, 0});
  EXPECT_EQ(r.result.outcome, HelperOutcome::damaged);
  EXPECT_NE(r.result.reason.find("exit status"), std::string::npos) << r.result.reason;
}

TEST_F(HelperProcess, AHelperPastItsTimeIsKilled) {
  HelperLimits limits;
  limits.time = std::chrono::milliseconds(200);
  const Run r = run("/bin/sleep", {"60"}, limits);
  EXPECT_EQ(r.result.outcome, HelperOutcome::damaged);
  EXPECT_EQ(r.result.reason, "time limit");
}

TEST_F(HelperProcess, AHelperThatWritesTooMuchIsStopped) {
  HelperLimits limits;
  limits.output = 1 << 20;
  const Run r = run("/bin/dd", {"if=/dev/zero", "of=BIG", "bs=64k", "count=100"}, limits);
  EXPECT_EQ(r.result.outcome, HelperOutcome::damaged);
  EXPECT_EQ(r.result.reason, "output limit");
  ASSERT_EQ(r.files.count("BIG"), 1u);
  EXPECT_LE(r.files.at("BIG").size(), limits.output);
}

TEST_F(HelperProcess, TooManyFilesIsDamageAndNoMoreAreHandedOn) {
  HelperLimits limits;
  limits.files = 3;
  const Run r = run("/usr/bin/touch", {"A", "B", "C", "D", "E", "F"}, limits);
  EXPECT_EQ(r.result.outcome, HelperOutcome::damaged);
  EXPECT_EQ(r.result.reason, "file count limit");
  EXPECT_LE(r.files.size(), 3u);
}

TEST_F(HelperProcess, ANetworkConnectionFails) {
  UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(listener);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener.get(), 4), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  // bash opens the connection itself; the same bash reaches the port
  // outside the runner.
  const std::string connect = "exec 3<>/dev/tcp/127.0.0.1/" + port;
  ASSERT_EQ(run_process({"/bin/bash", "-c", connect}).status, 0);
  UniqueFd accepted(accept(listener.get(), nullptr, nullptr));
  ASSERT_TRUE(accepted) << "the check itself could not connect";

  const Run r = run("/bin/bash", {"-c", connect});
  EXPECT_EQ(r.result.outcome, HelperOutcome::damaged);
  EXPECT_LT(accept(listener.get(), nullptr, nullptr), 0) << "the helper reached the port";
}

TEST_F(HelperProcess, NothingIsWrittenOutsideItsFolderAndLinksAreNotFollowed) {
  const auto outside = outside_ / "WRITTEN";
  const Run absolute = run("/usr/bin/touch", {outside.string()});
  EXPECT_EQ(absolute.result.outcome, HelperOutcome::damaged);
  const Run climbing = run("/usr/bin/touch", {"../ESCAPED"});
  EXPECT_EQ(climbing.result.outcome, HelperOutcome::damaged);
  EXPECT_FALSE(std::filesystem::exists(outside));
  std::ofstream(outside_ / "SECRET") << "not for the helper's results";
  const Run linked = run("/bin/ln", {"-s", (outside_ / "SECRET").string(), "LINK"});
  EXPECT_EQ(linked.result.outcome, HelperOutcome::done) << linked.result.reason;
  EXPECT_TRUE(linked.files.empty());
}

TEST_F(HelperProcess, ItGetsAFixedEnvironmentNoInputAndOnlyItsOwnDescriptors) {
  UniqueFd open_here(open("/dev/null", O_RDONLY));  // inherited by nothing
  const Run env = run("/usr/bin/env", {});
  const std::string folder = env.result.standard_output.substr(env.result.standard_output.find("HOME=") + 5);
  const std::string home = folder.substr(0, folder.find('\n'));
  EXPECT_EQ(env.result.standard_output, "PATH=/usr/bin:/bin\nHOME=" + home + "\nTMPDIR=" + home + "\nLANG=C\nLC_ALL=C\n");
  EXPECT_TRUE(home.starts_with(temp_.path().string() + "/retroscan-helper-")) << home;
  const Run input = run("/bin/cat", {});
  EXPECT_EQ(input.result.outcome, HelperOutcome::done);
  EXPECT_EQ(input.result.standard_output, "");
  // ls holds one descriptor of its own for the folder it lists.
  const Run fds = run("/bin/ls", {"/proc/self/fd"});
  EXPECT_EQ(fds.result.standard_output, "0\n1\n2\n3\n");
}

TEST_F(HelperProcess, AProgramThatCannotStartIsNotRun) {
  const Run missing = run("/usr/bin/no-such-helper", {});
  EXPECT_EQ(missing.result.outcome, HelperOutcome::not_run);
  EXPECT_NE(missing.result.reason.find("No such file"), std::string::npos) << missing.result.reason;
  const Run relative = run("unzip", {});
  EXPECT_EQ(relative.result.outcome, HelperOutcome::not_run);
}

}  // namespace
}  // namespace rs::test
