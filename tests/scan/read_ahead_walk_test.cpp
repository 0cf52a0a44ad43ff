// The walk over a host folder finds, reports and repairs the same with the
// folder's files read ahead (through io_uring or by reader threads) as
// without, also when files change between the listing and their load.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "doubles/passing_drive.h"
#include "host/folder/folder_drive.h"
#include "report/tallies.h"
#include "support/host_tree.h"
#include "support/recorded_findings.h"
#include "support/scan_fixture.h"
#include "support/virus_fixture.h"

namespace rs::test {
namespace {

constexpr int32_t SIZE = 40000;

std::vector<uint8_t> infected() {
  PlantOptions options;
  options.size = SIZE;
  options.min_base = 20000;  // the signatures lie past the first chunk
  const auto planted = plant_row(24, KIND_COM, options);
  EXPECT_TRUE(planted);
  return planted ? planted->bytes : std::vector<uint8_t>(SIZE);
}

std::vector<uint8_t> clean() {
  std::vector<uint8_t> bytes(SIZE, 0x90);
  bytes[0] = 0xE9;  // a near jump into the second chunk, as a program starts
  bytes[1] = 0x00;
  bytes[2] = 0x60;
  return bytes;
}

using Change = std::function<void(const HostTree& tree, const std::string& name)>;

// What another program does to a file after the walk listed its folder and
// before the walk loads it.
struct ChangedFile {
  const char* name;
  std::vector<uint8_t> (*content)();
  Change change;
};

void rewrite(const HostTree& tree, const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(tree.path(name).c_str(), "r+b");
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
}

const std::vector<ChangedFile>& changed_files() {
  static const std::vector<ChangedFile> files = {
      {"A_CLEAN.COM", infected, [](const HostTree& t, const std::string& n) { rewrite(t, n, clean()); }},
      {"B_INFECT.COM", clean, [](const HostTree& t, const std::string& n) { rewrite(t, n, infected()); }},
      {"C_GONE.COM", infected, [](const HostTree& t, const std::string& n) { std::remove(t.path(n).c_str()); }},
      {"D_GROWN.COM", infected,
       [](const HostTree& t, const std::string& n) {
         auto bytes = infected();
         bytes.resize(SIZE + 100, 0);
         t.write(n, bytes);
       }},
      {"E_SHRUNK.COM", infected,
       [](const HostTree& t, const std::string& n) { ASSERT_EQ(truncate(t.path(n).c_str(), 20000), 0); }},
      {"F_LINK.COM", clean,
       [](const HostTree& t, const std::string& n) {
         std::remove(t.path(n).c_str());
         t.link(n, "Z_TARGET.COM");
       }},
      {"G_FIFO.COM", infected,
       [](const HostTree& t, const std::string& n) {
         std::remove(t.path(n).c_str());
         ASSERT_EQ(mkfifo(t.path(n).c_str(), 0644), 0);
       }},
      {"H_SWAP.COM", clean,
       [](const HostTree& t, const std::string& n) {
         ASSERT_EQ(std::rename(t.path("SUB/OTHER.COM").c_str(), t.path(n).c_str()), 0);
       }},
      {"I_TOUCH.COM", infected,
       [](const HostTree& t, const std::string& n) {
         const timespec times[2] = {{0, UTIME_NOW}, {1000000000, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, t.path(n).c_str(), times, 0), 0);
       }},
      {"L_MOVED.COM", infected,
       [](const HostTree& t, const std::string& n) {
         ASSERT_EQ(std::rename(t.path(n).c_str(), t.path("SUB/MOVED.COM").c_str()), 0);
         t.write(n, clean());
       }},
      {"M_LINKED.COM", infected,
       [](const HostTree& t, const std::string& n) {
         ASSERT_EQ(::link(t.path(n).c_str(), t.path("SUB/HARD.COM").c_str()), 0);
       }},
      {"J_KEPT.COM", infected, nullptr},
      {"K_KEPT.COM", clean, nullptr},
      {"Z_TARGET.COM", infected, nullptr},
  };
  return files;
}

// Passes every call on, and changes a file of the table just before the walk
// opens it for its load.
class ChangingDrive : public PassingDrive {
 public:
  ChangingDrive(std::unique_ptr<DosDrive> drive, const HostTree& tree) : PassingDrive(std::move(drive)), tree_(tree) {}

  DosError open(const DosPath& path, OpenMode mode, std::unique_ptr<DosFile>& file) override {
    if (mode == OpenMode::read && path.size() == 1) {
      for (const auto& changed : changed_files()) {
        if (changed.change && path[0] == changed.name && done_.insert({changed.name, true}).second) {
          changed.change(tree_, changed.name);
        }
      }
    }
    return PassingDrive::open(path, mode, file);
  }

 private:
  const HostTree& tree_;
  std::map<std::string, bool> done_;
};

// What a scan gave: the findings, the counts, and every file's bytes after it.
struct Outcome {
  std::vector<std::string> findings;
  std::vector<uint32_t> counts;
  std::map<std::string, std::vector<uint8_t>> files;
  uint64_t read_ahead = 0;

  bool operator==(const Outcome& other) const {
    return findings == other.findings && counts == other.counts && files == other.files;
  }
};

class ReadAheadWalkTest : public ScanTurnTest {
 protected:
  Outcome scan_with(ReadAheadMode mode, std::string_view switches) {
    HostTree tree;
    tree.folder("SUB");
    tree.write("SUB/OTHER.COM", infected());
    std::vector<std::string> written = {"SUB/OTHER.COM"};
    for (const auto& file : changed_files()) {
      tree.write(file.name, file.content());
      written.emplace_back(file.name);
    }
    tree.drop_from_memory(written);
    std::string error;
    auto folder = HostFolderDrive::open_folder(tree.root(), false, error, mode);
    EXPECT_TRUE(folder) << error;
    if (!folder) return {};
    HostFolderDrive* folder_drive = folder.get();
    machine->dos.mount('D', std::make_unique<ChangingDrive>(std::move(folder), tree));
    reset_tallies();
    reset_hits();
    scan_tallies().result_lines = 0;
    Outcome outcome;
    {
      RecordedFindings findings;
      scan(std::string("D:\\ ") + std::string(switches));
      outcome.findings = findings.lines;
    }
    const auto& t = scan_tallies();
    outcome.counts = {t.directories, t.files, t.programs, t.infected, t.result_lines};
    if (const ReadAhead* ahead = folder_drive->read_ahead()) outcome.read_ahead = ahead->counts().taken;
    machine->dos.mount('D', nullptr);
    for (const auto& name : tree.names()) {
      struct stat st {};
      if (lstat(tree.path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) outcome.files[name] = tree.read(name);
    }
    return outcome;
  }
};

TEST_F(ReadAheadWalkTest, FilesChangedBeforeTheirLoadGiveTheSameResults) {
  for (const char* switches : {"-a", "-a -r"}) {
    const Outcome without = scan_with(ReadAheadMode::off, switches);
    EXPECT_FALSE(without.findings.empty()) << switches;
    for (const ReadAheadMode mode : {ReadAheadMode::ring, ReadAheadMode::threads}) {
      const Outcome with = scan_with(mode, switches);
      EXPECT_TRUE(with == without) << switches << " mode " << static_cast<int>(mode);
      EXPECT_EQ(with.findings, without.findings) << switches;

      EXPECT_GT(with.read_ahead, 0u) << "the unchanged files were read ahead";
    }
  }
}

}  // namespace
}  // namespace rs::test
