// retroscan-report as `cmake --install` lays it out: beside retroscan, with a
// manual page that renders cleanly and describes every option --help lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "e2e/e2e_fixture.h"

namespace rs::test {
namespace {

// The options --help lists, as "--name".
std::set<std::string> help_options(const std::string& help) {
  std::set<std::string> names;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  --", 0) == 0) names.insert(line.substr(2, line.find_first_of(" =", 2) - 2));
  }
  return names;
}

// The options of the manual page: the first word of each tag of OPTIONS.
std::set<std::string> manual_options(const std::string& page) {
  std::set<std::string> names;
  const size_t from = page.find(".SH OPTIONS");
  std::istringstream lines(page.substr(from, page.find(".SH TABLES") - from));
  bool tag = false;
  for (std::string line; std::getline(lines, line);) {
    if (tag) {
      std::string name;
      for (const char c : line.substr(line.find(' ') + 1)) {
        if (c == ' ') break;
        if (c != '\\') name += c;
      }
      names.insert(name);
    }
    tag = line == ".TP";
  }
  return names;
}

TEST(ReportInstallTest, InstalledBesideTheScannerWithItsManualPage) {
  const TempDir work;
  const std::string prefix = work.file("prefix");
  const ProcessResult install = run_process({RETROSCAN_CMAKE, "--install", RETROSCAN_BINARY_DIR, "--prefix", prefix});
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  for (const char* path : {"bin/retroscan", "bin/retroscan-report", "share/man/man1/retroscan-report.1"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix + "/" + path)) << path;
  }
  const std::string manual = prefix + "/share/man/man1/retroscan-report.1";
  const ProcessResult render = run_process({"groff", "-man", "-ww", "-z", manual});
  EXPECT_EQ(render.status, 0);
  EXPECT_EQ(render.err, "") << "groff's warnings";
  const std::string page = text_file(manual);
  EXPECT_TRUE(contains(page, "retroscan " + std::string(RETROSCAN_VERSION_TEXT)));

  const ProcessResult help = run_process({prefix + "/bin/retroscan-report", "--help"});
  EXPECT_EQ(help.status, 0);
  const std::set<std::string> options = help_options(help.out);
  EXPECT_EQ(options, (std::set<std::string>{"--csv", "--help", "--html", "--sarif", "--summary", "--version"}));
  EXPECT_EQ(manual_options(page), options);
  const ProcessResult version = run_process({prefix + "/bin/retroscan-report", "--version"});
  EXPECT_EQ(version.out, "retroscan-report " + std::string(RETROSCAN_VERSION_TEXT) + "\n");
}

}  // namespace
}  // namespace rs::test
