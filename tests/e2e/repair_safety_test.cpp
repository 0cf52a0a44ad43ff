// Repairs through the program while other programs, other runs and signals
// interfere: every file ends as it was or as its correct repair.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "host/folder/folder_files.h"
#include "support/repair_cases.h"
#include "support/test_bytes.h"

namespace rs::test {
namespace {

// The same infection over hosts of different sizes, so that no two files
// are alike.
Infection infected(int i) {
  // The size grows by 16 bytes a step and i % 200 bounds it: i = 3 adds 48 bytes, i = 199 adds
  // 3184, and i = 200 is back at the case's own size.
  const RepairCase& c = repair_case("R55_row64");
  return infect(c, make_host(c.host, c.host_size + 16 * static_cast<size_t>(i % 200)));
}

class RepairSafetyTest : public EndToEndTest {
 protected:
  // retroscan started in drive C:'s folder, in a session of its own, its
  // output thrown away; the caller waits for it.
  // With `read_ahead`, the child's RETROSCAN_READ_AHEAD.
  pid_t start(const std::vector<std::string>& arguments, const char* read_ahead = nullptr) const {
    std::vector<std::string> command = {retroscan_binary()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ProcessOptions options{c_drive.root(), {}};
    if (read_ahead) options.environment.push_back(std::string("RETROSCAN_READ_AHEAD=") + read_ahead);
    return process_start(command, options);
  }

  std::vector<std::string> temporary_names() const {
    std::vector<std::string> found;
    for (const auto& name : c_drive.names()) {
      if (name.starts_with(".retroscan-")) found.push_back(name);
    }
    return found;
  }
};

// Another program creates and removes long names in the folder all the time,
// which changes its listing while the walk goes through it.
TEST_F(RepairSafetyTest, RepairsLandOnTheirOwnFilesWhileAnotherProgramChangesTheFolder) {
  constexpr int FILES = 600;
  std::vector<std::vector<uint8_t>> originals, repaired;
  for (int i = 0; i < FILES; ++i) {
    const Infection infection = infected(i);
    originals.push_back(i % 2 == 0 ? infection.file : pattern_bytes(900 + static_cast<size_t>(i), i));
    repaired.push_back(i % 2 == 0 ? infection.expected : originals.back());
    char name[40];
    std::snprintf(name, sizeof name, "long program name %03d.com", i);
    c_drive.write(name, originals.back());
  }
  std::atomic<bool> done = false;
  std::thread other([&] {
    const std::string name = c_drive.path("long program name 000 new.com");
    while (!done) {
      const int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) close(fd);
      std::remove(name.c_str());
    }
  });
  const BatchRun run = batch({"--printer", printer_path(), "C:\\", "-r", "-p"});
  done = true;
  other.join();
  ASSERT_EQ(run.status(), 3) << run.err();
  const std::string printed = printer_output();
  EXPECT_EQ(occurrences(printed, "Infected: "), static_cast<size_t>(FILES / 2)) << printed;
  for (int i = 0; i < FILES; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "long program name %03d.com", i);
    const auto content = c_drive.read(name);
    EXPECT_TRUE(content == originals[static_cast<size_t>(i)] || content == repaired[static_cast<size_t>(i)]) << name;
  }
  EXPECT_EQ(occurrences(printed, "  repaired, infections removed: 1\n"), static_cast<size_t>(FILES / 2)) << printed;
}

TEST_F(RepairSafetyTest, TwoRunsRepairingOneFloppyAtOnceLeaveItClean) {
  constexpr int FILES = 40;
  const ToolImage floppy = make_fat_image(work, "floppy.img", 1440);
  std::vector<Infection> infections;
  for (int i = 0; i < FILES; ++i) {
    infections.push_back(infected(i));
    tool_put(work, floppy, "F" + std::to_string(i) + ".COM", infections.back().file);
  }
  const auto run = [&](const std::string& printer) {
    return batch({"--printer", work.file(printer), "--drive", "A:=" + floppy.path, "A:", "-r", "-p"});
  };
  auto first = std::async(std::launch::async, run, "first.txt");
  auto second = std::async(std::launch::async, run, "second.txt");
  EXPECT_EQ(first.get().status(), 3);
  EXPECT_EQ(second.get().status(), 3);
  std::string check;
  EXPECT_TRUE(tool_check(work, floppy, check)) << check;
  for (int i = 0; i < FILES; ++i) {
    const auto content = tool_content(floppy, "F" + std::to_string(i) + ".COM");
    EXPECT_TRUE(content == infections[static_cast<size_t>(i)].file ||
                content == infections[static_cast<size_t>(i)].expected)
        << i;
  }
}

// Also with the folder's files read ahead by threads: a signal is taken by
// the walk's thread, never by a helper thread, whatever the program runs.
TEST_F(RepairSafetyTest, ASignalDuringALongRepairLeavesNoTemporaryFile) {
  constexpr int FILES = 300;
  for (const auto& [number, read_ahead] : std::vector<std::pair<int, const char*>>{
           {SIGTERM, nullptr}, {SIGINT, nullptr}, {SIGHUP, nullptr}, {SIGTERM, "threads"}, {SIGHUP, "threads"}}) {
    SCOPED_TRACE(std::to_string(number) + " " + (read_ahead ? read_ahead : "default"));
    std::vector<Infection> infections;
    for (int i = 0; i < FILES; ++i) {
      infections.push_back(infected(i));
      c_drive.write("f" + std::to_string(i) + ".com", infections.back().file);
    }
    std::remove(printer_path().c_str());
    const pid_t child = start({"--batch", "--printer", printer_path(), "C:\\", "-r", "-p"}, read_ahead);
    ASSERT_GT(child, 0);
    for (int wait = 0; wait < 2000 && !contains(text_file(printer_path()), "repaired"); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, number);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(temporary_names(), std::vector<std::string>{});
    for (int i = 0; i < FILES; ++i) {
      const auto content = c_drive.read("f" + std::to_string(i) + ".com");
      EXPECT_TRUE(content == infections[static_cast<size_t>(i)].file ||
                  content == infections[static_cast<size_t>(i)].expected)
          << i;
    }
  }
}

pid_t ended_process() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// What a run killed in the middle of a rewrite can leave, with the mark the
// program gives it: the next run that repairs a file there removes it and
// never scans it.
TEST_F(RepairSafetyTest, AMarkedLeftoverOfAKilledRunIsRemovedByARepairAndNeverScanned) {
  const Infection infection = infected(0);
  const std::string leftover = ".retroscan-" + std::to_string(ended_process()) + "-0badcafe.tmp";
  c_drive.write(leftover, infection.file);
  if (setxattr(c_drive.path(leftover).c_str(), OWN_TEMPORARY_XATTR, leftover.data(), leftover.size(), 0) != 0) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  c_drive.write("game.com", infection.file);
  const BatchRun run = batch({"--printer", printer_path(), "C:\\", "-a", "-r", "-p"});
  ASSERT_EQ(run.status(), 3) << run.err();
  const std::string printed = printer_output();
  EXPECT_EQ(occurrences(printed, "Infected: "), 1u) << printed;
  EXPECT_TRUE(contains(printed, "Infected: C:\\GAME.COM\n")) << printed;
  EXPECT_FALSE(c_drive.exists(leftover));
  EXPECT_EQ(c_drive.read("game.com"), infection.expected);
}

// A file that only has such a name is a file like any other: a scan examines
// it, and a scan without repairs removes nothing.
TEST_F(RepairSafetyTest, AFileNamedLikeALeftoverIsScannedAndKept) {
  const Infection infection = infected(0);
  const std::string of_ended = ".retroscan-" + std::to_string(ended_process()) + "-0badcafe.tmp";
  const std::string of_running = ".retroscan-" + std::to_string(getpid()) + "-0badcafe.tmp";
  c_drive.write(of_ended, infection.file);
  c_drive.write(of_running, infection.file);
  const BatchRun run = batch({"--printer", printer_path(), "C:\\", "-a", "-p"});
  ASSERT_EQ(run.status(), 3) << run.err();
  EXPECT_EQ(occurrences(printer_output(), "Infected: "), 2u) << printer_output();
  EXPECT_EQ(c_drive.read(of_ended), infection.file);
  EXPECT_EQ(c_drive.read(of_running), infection.file);
}

}  // namespace
}  // namespace rs::test
