// The program as `cmake --install` lays it out: installed into a folder of
// the test's own, it finds its message and title files there, and its manual
// page and bash completion know the options that --help lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace rs::test {
namespace {

constexpr int INFECTED_ROW = 24;

// The host options --help lists, as "--name".
std::set<std::string> help_options(const std::string& help) {
  std::set<std::string> names;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  --", 0) != 0) continue;
    std::istringstream column(line.substr(2, line.find("  ", 2) - 2));
    for (std::string name; std::getline(column, name, ',');) {
      name = name.substr(name.find_first_not_of(' '));
      names.insert(name.substr(0, name.find_first_of(" =")));
    }
  }
  return names;
}

// The options a manual page describes: the tag lines of its OPTIONS section.
std::set<std::string> manual_options(const std::string& page) {
  std::set<std::string> names;
  std::istringstream lines(page.substr(page.find(".SH OPTIONS"), page.find(".SH DOS WORDS") - page.find(".SH OPTIONS")));
  bool tag = false;
  for (std::string line; std::getline(lines, line);) {
    if (tag) {
      std::string text = line.substr(line.find(' ') + 1);
      std::string name;
      for (size_t i = 0; i < text.size() && text[i] != ' '; ++i) {
        if (text[i] != '\\') name += text[i];
      }
      names.insert(name);
    }
    tag = line == ".TP";
  }
  return names;
}

class InstallTest : public EndToEndTest {
 protected:
  void SetUp() override {
    const ProcessResult install = run_process({RETROSCAN_CMAKE, "--install", RETROSCAN_BINARY_DIR, "--prefix", prefix});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
  }

  std::string installed(const std::string& path) const { return prefix + "/" + path; }

  // The installed program over drive C:, without a terminal; its screens.
  std::string run_installed(std::vector<std::string> arguments, int expected_status = 0) const {
    const std::string log = work.file("installed-screens.txt");
    std::remove(log.c_str());
    std::vector<std::string> command = {installed("bin/retroscan"), "--batch", "--screen-log", log};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProcessResult run = run_process(command, {c_drive.root(), {}});
    EXPECT_EQ(run.status, expected_status) << run.err;
    return text_file(log);
  }

  // What the installed completion offers for a command line as bash splits it.
  std::vector<std::string> completions(const std::string& words, int current) const {
    const std::string script = "source " + shell_quoted(installed("share/bash-completion/completions/retroscan")) +
                               "; COMP_WORDS=(" + words + "); COMP_CWORD=" + std::to_string(current) +
                               "; _retroscan; printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
    const ProcessResult run = run_process({"bash", "--norc", "-c", script}, {c_drive.root(), {}});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> offered;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) offered.push_back(line);
    }
    return offered;
  }

  std::string prefix = work.file("prefix");
};

TEST_F(InstallTest, InstalledProgramFindsItsFilesAndHomeStillWins) {
  for (const char* path : {"bin/retroscan", "share/retroscan/vmsgs.txt", "share/retroscan/vmsgsx.txt",
                           "share/retroscan/TARNOLD.ILG", "share/man/man1/retroscan.1",
                           "share/bash-completion/completions/retroscan"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(installed(path))) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(installed("bin/data"))) << "nothing of the build beside it";

  c_drive.write("infected.com", infected_com(INFECTED_ROW));
  const std::string screens = run_installed({"C:\\", "-s"}, 3);
  EXPECT_TRUE(contains(screens, "Drive C: is next")) << screens;
  EXPECT_TRUE(contains(screens, "Infected files                   1")) << screens;

  std::vector<std::string> lines = built_messages();
  lines[48] = "Drive %c: from the home folder's messages";
  const std::string home = home_with_messages(lines);
  EXPECT_TRUE(contains(run_installed({"--home", home, "C:\\"}, 3), "Drive C: from the home folder's messages"));
  EXPECT_TRUE(contains(run_installed({"--home", empty_home(), "C:\\"}, 1), "vmsgs.txt"))
      << "the installed files do not stand in for a home folder that lacks them";
}

TEST_F(InstallTest, ManualPageRendersCleanlyAndDescribesEveryOption) {
  const std::string page = text_file(installed("share/man/man1/retroscan.1"));
  const ProcessResult render = run_process({"groff", "-man", "-ww", "-z", installed("share/man/man1/retroscan.1")});
  EXPECT_EQ(render.status, 0);
  EXPECT_EQ(render.err, "") << "groff's warnings";
  const ProcessResult help = run_process({installed("bin/retroscan"), "--help"});
  const std::set<std::string> options = help_options(help.out);
  EXPECT_GE(options.size(), 17u) << help.out;
  EXPECT_EQ(manual_options(page), options);
  EXPECT_TRUE(contains(page, "retroscan " + std::string(RETROSCAN_VERSION_TEXT)));
  for (const char* section : {".SH DOS WORDS", ".SH KEY SCRIPTS", ".SH EXIT STATUS", ".SH ENVIRONMENT",
                              ".SH FILES", ".SH EXAMPLES"}) {
    EXPECT_TRUE(contains(page, section)) << section;
  }
}

TEST_F(InstallTest, BashCompletionOffersTheHostOptionsAndTheirValues) {
  const ProcessResult help = run_process({installed("bin/retroscan"), "--help"});
  const std::set<std::string> options = help_options(help.out);
  const std::vector<std::string> all = completions("retroscan --", 1);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), options);

  c_drive.folder("disks");
  c_drive.write("dump.bin", {0});
  struct Case {
    std::string words;  // as bash splits the line: "=" and ":=" are words of their own
    int current;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {"retroscan --memory-", 1, {"--memory-out"}},
      {"retroscan --home d", 2, {"disks"}},
      {"retroscan --home = d", 3, {"disks"}},
      {"retroscan --home =", 2, {"=disks"}},
      {"retroscan --memory d", 2, {"disks", "dump.bin"}},
      {"retroscan --drive C := d", 4, {"disks", "dump.bin"}},
      {"retroscan --drive C :=", 3, {":=disks", ":=dump.bin"}},
      {"retroscan --current C", 2, {"C:"}},
      {"retroscan --keys ''", 2, {}},
      {"retroscan ./d", 1, {"./disks", "./dump.bin"}},
  };
  for (const Case& c : cases) EXPECT_EQ(completions(c.words, c.current), c.offered) << c.words;
}

}  // namespace
}  // namespace rs::test
