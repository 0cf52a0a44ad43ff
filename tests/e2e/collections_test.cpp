// The README's recipes for collections at scale, copied out of it and run as
// written with real xargs, GNU parallel and an OpenSSH server the test starts
// as the other machines: each image's records come back once, an interrupted
// run resumes where it stopped, and the statuses combine as the README says.
// `retroscan` is the program of this build, put first on PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/e2e_fixture.h"
#include "support/disk_images.h"
#include "support/ssh_server.h"

namespace rs::test {
namespace {

constexpr int INFECTED_ROW = 24;

// The commands of the README's blocks under "Collections at scale", each
// under the first line of its comment.
std::map<std::string, std::string> readme_recipes() {
  std::ifstream file(std::string(RETROSCAN_SOURCE_DIR) + "/README.md");
  std::map<std::string, std::string> recipes;
  bool in_section = false;
  bool in_block = false;
  std::string comment;
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("## ")) in_section = line == "## Collections at scale";
    if (!in_section) continue;
    if (line.starts_with("```")) {
      in_block = !in_block;
      comment.clear();
      continue;
    }
    if (!in_block) continue;
    if (line.starts_with("#")) {
      if (comment.empty() || !recipes[comment].empty()) comment = line;
      continue;
    }
    if (line.empty()) {
      comment.clear();
      continue;
    }
    recipes[comment] += line + "\n";
  }
  return recipes;
}

std::string recipe(const std::string& comment) {
  static const std::map<std::string, std::string> recipes = readme_recipes();
  const auto found = recipes.find(comment);
  if (found == recipes.end() || found->second.empty()) {
    ADD_FAILURE() << "the README has no recipe under " << comment;
    return "false\n";
  }
  return found->second;
}

const std::string EVERY_FLOPPY = "# Every floppy image, one process each, the records of each beside the others.";
const std::string EVERY_FOLDER = "# Every folder of a collection: a word that is a host path is mounted as a drive of its own.";
const std::string WITH_PARALLEL = "# GNU parallel keeps each job's output whole, so the records can share standard output;";
const std::string RESUMED = "# After an interruption, the same again with --resume runs only the images that were not done,";
const std::string RUN_AGAIN = "# Runs again every job that did not end with 0: only the runs that went wrong.";
const std::string ACROSS_MACHINES =
    "# Across machines (retroscan installed on each): each image is sent over, its records come back.";

std::vector<nlohmann::json> records_of(const std::string& text) {
  std::vector<nlohmann::json> records;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) records.push_back(nlohmann::json::parse(line));
  }
  return records;
}

// The floppy image a run's start record names for drive A:.
std::string image_of(const nlohmann::json& start) {
  for (const auto& drive : start["drives"]) {
    if (drive["letter"] == "A") return drive["image"].get<std::string>();
  }
  return {};
}

// The records of many runs in one stream: for each image, the statuses of
// its runs' end records, in order; every run's records lie together.
std::map<std::string, std::vector<int>> runs_by_image(const std::string& text) {
  std::map<std::string, std::vector<int>> runs;
  std::string image;
  for (const auto& record : records_of(text)) {
    if (record["record"] == "start") {
      EXPECT_EQ(image, "") << "a run's records cut by another's start";
      image = std::filesystem::path(image_of(record)).filename().string();
    } else if (record["record"] == "end") {
      runs[image].push_back(record["status"].get<int>());
      image.clear();
    }
  }
  return runs;
}

// Each job of a --joblog by the image it scanned: its Exitval and Signal.
std::map<std::string, std::vector<std::pair<int, int>>> joblog(const std::string& path) {
  std::map<std::string, std::vector<std::pair<int, int>>> jobs;
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  while (std::getline(file, line)) {
    std::vector<std::string> columns;
    std::istringstream fields(line);
    for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
    if (columns.size() < 9) continue;
    const size_t image = columns[8].find("A:=");
    const std::string path_given = columns[8].substr(image + 3, columns[8].find(' ', image) - image - 3);
    jobs[std::filesystem::path(path_given).filename().string()].emplace_back(std::stoi(columns[6]),
                                                                             std::stoi(columns[7]));
  }
  return jobs;
}

bool installed(const std::string& tool) {
  return run_process({"sh", "-c", "command -v " + tool}).status == 0;
}

class CollectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("parallel")) GTEST_SKIP() << "GNU parallel is not installed";
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(retroscan_binary(), bin + "/retroscan");
    std::filesystem::create_directories(home.file("disks"));
    for (int i = 1; i <= 6; ++i) floppy("clean" + std::to_string(i) + ".img");
    tool_put(images, floppy("sick.img"), "GAME.COM", infected_com(INFECTED_ROW));
    // An encrypted archive: something the run cannot examine.
    write_file(images.file("note.com"), {0xC3});
    run_tool("cd " + shell_quoted(images.path()) + " && zip -q -P secret locked.zip note.com");
    tool_copy_in(floppy("locked.img"), images.file("locked.zip"), "LOCKED.ZIP");
  }

  ToolImage floppy(const std::string& name) {
    const ToolImage image = make_fat_image(images, name, 1440);
    const std::string path = home.file("disks/" + name);
    std::filesystem::rename(image.path, path);
    return {path};
  }

  // The recipe pasted into bash in the home folder, `retroscan` first on
  // PATH (or `path_first` in front of it).
  ProcessResult paste(const std::string& commands, std::vector<std::string> environment = {},
                      const std::string& path_first = "") const {
    environment.push_back("HOME=" + home.path());
    const std::string first = path_first.empty() ? bin : path_first + ":" + bin;
    environment.push_back("PATH=" + first + ":" + std::getenv("PATH"));
    return run_process({"bash", "--norc", "--noprofile", "-c", commands}, {home.path(), environment});
  }

  std::string home_file(const std::string& name) const { return text_file(home.file(name)); }

  // What the images end with on their own: 3 for the find, 4 for the
  // encrypted archive, 0 for the rest.
  static int expected_status(const std::string& image) {
    return image == "sick.img" ? 3 : image == "locked.img" ? 4 : 0;
  }

  static const std::set<std::string>& all_images() {
    static const std::set<std::string> names = {"clean1.img", "clean2.img", "clean3.img", "clean4.img",
                                                "clean5.img", "clean6.img", "sick.img",   "locked.img"};
    return names;
  }

  TempDir home;
  TempDir images;
  const std::string bin = home.file("bin");
};

TEST_F(CollectionsTest, XargsScansEveryImageAndEveryFolderInAProcessOfItsOwn) {
  const ProcessResult floppies = paste(recipe(EVERY_FLOPPY));
  EXPECT_EQ(floppies.status, 123) << "some run ended with 3 or 4: " << floppies.err;
  for (const auto& image : all_images()) {
    const auto runs = runs_by_image(home_file("out/" + image + ".jsonl"));
    ASSERT_EQ(runs.count(image), 1u) << image;
    EXPECT_EQ(runs.at(image), std::vector<int>{expected_status(image)}) << image;
  }
  EXPECT_TRUE(contains(home_file("out/sick.img.jsonl"), "\"record\":\"infected_file\""));

  std::filesystem::create_directories(home.file("collection/alpha"));
  std::filesystem::create_directories(home.file("collection/beta"));
  write_file(home.file("collection/alpha/ok.com"), {0xC3});
  write_file(home.file("collection/beta/pacman.com"), infected_com(INFECTED_ROW));
  const ProcessResult folders = paste(recipe(EVERY_FOLDER));
  EXPECT_EQ(folders.status, 123) << folders.err;
  EXPECT_TRUE(contains(home_file("out/alpha.jsonl"), "\"record\":\"end\",\"status\":0"));
  EXPECT_TRUE(contains(home_file("out/beta.jsonl"), "\"record\":\"end\",\"status\":3"));
  EXPECT_TRUE(contains(home_file("all.txt"), "PACMAN.COM")) << home_file("all.txt");
}

TEST_F(CollectionsTest, ParallelKeepsEachRunsRecordsTogetherAndEachJobsStatus) {
  const ProcessResult run = paste(recipe(WITH_PARALLEL));
  EXPECT_EQ(run.status, 2) << "two jobs did not end with 0: " << run.err;
  const auto runs = runs_by_image(home_file("all.jsonl"));
  const auto jobs = joblog(home.file("jobs.tsv"));
  for (const auto& image : all_images()) {
    EXPECT_EQ(runs.count(image) ? runs.at(image) : std::vector<int>{}, std::vector<int>{expected_status(image)})
        << image;
    ASSERT_EQ(jobs.count(image), 1u) << image;
    EXPECT_EQ(jobs.at(image), (std::vector<std::pair<int, int>>{{expected_status(image), 0}})) << image;
  }
}

// The runner is stopped (SIGTERM) when it starts the fourth image, once the
// three before it have ended and while those after it wait: what ran is in
// the joblog, and the run again with --resume scans only the rest.
TEST_F(CollectionsTest, AnInterruptedRunResumesWithTheImagesNotDone) {
  const std::string stopping = home.file("stopping");
  std::filesystem::create_directories(stopping);
  std::ofstream(stopping + "/retroscan") << "#!/bin/sh\n"
                                            "if [ \"$PARALLEL_SEQ\" -gt 4 ]; then exec sleep 600; fi\n"
                                            "if [ \"$PARALLEL_SEQ\" -eq 4 ]; then\n"
                                            "  while [ \"$(wc -l < jobs.tsv)\" -lt 4 ]; do sleep 0.05; done\n"
                                            "  kill -TERM \"$PARALLEL_PID\"\n"
                                            "  exec sleep 600\n"
                                            "fi\n"
                                            "exec " << bin << "/retroscan \"$@\"\n";
  std::filesystem::permissions(stopping + "/retroscan", std::filesystem::perms::owner_all);
  const ProcessResult stopped = paste(recipe(WITH_PARALLEL), {}, stopping);
  EXPECT_EQ(stopped.status, 255) << "GNU parallel stopped by SIGTERM: " << stopped.err;
  const auto done = joblog(home.file("jobs.tsv"));
  EXPECT_EQ(done.size(), 3u);
  EXPECT_EQ(runs_by_image(home_file("all.jsonl")).size(), 3u);

  const ProcessResult resumed = paste(recipe(RESUMED));
  const auto runs = runs_by_image(home_file("all.jsonl"));
  const auto jobs = joblog(home.file("jobs.tsv"));
  int not_zero = 0;
  for (const auto& image : all_images()) {
    EXPECT_EQ(runs.count(image) ? runs.at(image) : std::vector<int>{}, std::vector<int>{expected_status(image)})
        << image << ": its records once";
    EXPECT_EQ(jobs.count(image) ? jobs.at(image).size() : 0u, 1u) << image << ": one job";
    if (!done.count(image) && expected_status(image) != 0) ++not_zero;
  }
  EXPECT_EQ(resumed.status, not_zero) << "the jobs of the resumed run that did not end with 0: " << resumed.err;
}

// A runner that runs every job again that did not end with 0: with
// --no-found-status only the run that went wrong runs again.
TEST_F(CollectionsTest, WithoutFoundStatusesOnlyARunThatWentWrongIsRunAgain) {
  write_file(home.file("disks/bad.img"), std::vector<uint8_t>(100, 0x5A));
  const std::string command = recipe(RUN_AGAIN);
  const ProcessResult first = paste(command);
  EXPECT_EQ(first.status, 1) << "one job did not end with 0: " << first.err;
  EXPECT_EQ(joblog(home.file("jobs.tsv")).at("bad.img"), (std::vector<std::pair<int, int>>{{2, 0}}));
  const std::string sick = home_file("sick.jsonl");
  EXPECT_TRUE(contains(sick, "\"record\":\"infected_file\"")) << "the find in the records";
  EXPECT_TRUE(contains(sick, "\"record\":\"end\",\"status\":0"));
  EXPECT_TRUE(contains(home_file("locked.jsonl"), "\"reason\":\"encrypted\""));

  std::filesystem::remove(home.file("disks/bad.img"));
  floppy("bad.img");
  const ProcessResult again = paste(command);
  EXPECT_EQ(again.status, 0) << again.err;
  const auto jobs = joblog(home.file("jobs.tsv"));
  EXPECT_EQ(jobs.at("bad.img"), (std::vector<std::pair<int, int>>{{2, 0}, {0, 0}}));
  for (const auto& image : all_images()) EXPECT_EQ(jobs.at(image).size(), 1u) << image << " is not run again";
  EXPECT_EQ(home_file("sick.jsonl"), sick);
}

// The other machines are one OpenSSH server on 127.0.0.1 under both host
// names; what it runs starts in a folder of its own, where retroscan is on
// PATH. The README's user is the test's.
TEST_F(CollectionsTest, AcrossMachinesEachImageIsSentOverAndItsRecordsComeBack) {
  if (!installed("/usr/sbin/sshd") || !installed("rsync")) GTEST_SKIP() << "sshd or rsync is not installed";
  const TempDir remote;
  const SshServer server(remote.path(), bin);
  ASSERT_TRUE(server.ready()) << server.failure();
  std::string command = recipe(ACROSS_MACHINES);
  for (size_t at; (at = command.find("ann@")) != std::string::npos;) command.replace(at, 3, current_user());
  const ProcessResult run = paste(command, {"PARALLEL_SSH=" + server.ssh_command()});
  EXPECT_EQ(run.status, 2) << "two jobs did not end with 0: " << run.err;

  int scanned_there = 0;
  for (const auto& image : all_images()) {
    const std::string name = std::filesystem::path(image).stem().string() + ".jsonl";
    const std::string records = home_file(name);
    const auto runs = runs_by_image(records);
    EXPECT_EQ(runs.count(image) ? runs.at(image) : std::vector<int>{}, std::vector<int>{expected_status(image)})
        << image;
    if (contains(records, "\"image\":\"" + remote.path() + "/disks/" + image + "\"")) ++scanned_there;
  }
  EXPECT_GT(scanned_there, 0) << "some images were scanned on the other machines";
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(remote.path())) {
    if (entry.is_regular_file()) left.push_back(entry.path().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{}) << "--cleanup leaves nothing on the other machines";
}

}  // namespace
}  // namespace rs::test
