#include "host/folder/short_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace rs::test {
namespace {

TEST(ShortNames, EachHostNameGetsItsDosName) {
  struct Case {
    std::vector<std::string> host;  // sorted by bytes, as the drive hands them over
    std::vector<std::string> dos;
  };
  const Case cases[] = {
      {{"COMMAND.COM"}, {"COMMAND.COM"}},
      {{"readme.txt"}, {"README.TXT"}},
      {{"README.TXT", "readme.txt"}, {"README.TXT", "README~1.TXT"}},
      {{"Long File Name.text"}, {"LONGFI~1.TEX"}},
      {{".bashrc"}, {"BASHRC~1"}},
      {{"archive.tar.gz"}, {"ARCHIV~1.GZ"}},
      {{"a.b.c"}, {"AB~1.C"}},
      {{"FOO."}, {"FOO~1"}},
      {{"toolongname"}, {"TOOLON~1"}},
      {{"a+b.c", "[x].com"}, {"A_B~1.C", "_X_~1.COM"}},
      {{"space name.com"}, {"SPACEN~1.COM"}},
      {{"\xC3\xBC" "ber.exe"}, {"_BER~1.EXE"}},                  // one mark per UTF-8 character
      {{"\xE6\x97\xA5\xE6\x9C\xAC.txt"}, {"__~1.TXT"}},
      {{"caf\xE9.com"}, {"CAF_~1.COM"}},                         // a Latin-1 byte
      {{"..."}, {"_~1"}},
      {{"LONGFI~1.TEX", "Long File Name.text"}, {"LONGFI~1.TEX", "LONGFI~2.TEX"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_names_for(c.host), c.dos) << c.host.front();
  }
}

TEST(ShortNames, ManyNamesWithOneStemStayDistinctAndValid) {
  std::vector<std::string> host;
  for (int i = 0; i < 1200; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Long Name %04d.txt", i);
    host.emplace_back(name);
  }
  const auto dos = dos_names_for(host);
  EXPECT_EQ(dos[0], "LONGNA~1.TXT");
  EXPECT_EQ(dos[8], "LONGNA~9.TXT");
  EXPECT_EQ(dos[9], "LONGN~10.TXT");
  EXPECT_EQ(dos[99], "LONG~100.TXT");
  EXPECT_EQ(dos[999], "LON~1000.TXT");
  EXPECT_EQ(std::set<std::string>(dos.begin(), dos.end()).size(), dos.size());
  for (const auto& name : dos) EXPECT_TRUE(dos_valid_name(name)) << name;
}

TEST(ShortNames, AnAliasNeverTakesAnotherEntrysName) {
  // The alias LONGN~10.TXT would be next, but a real file has that name.
  std::vector<std::string> host = {"LONGN~10.TXT"};
  for (int i = 0; i < 10; ++i) host.push_back("Long Name " + std::to_string(i) + ".txt");
  const auto dos = dos_names_for(host);
  EXPECT_EQ(dos[0], "LONGN~10.TXT");
  EXPECT_EQ(dos[10], "LONGN~11.TXT");
}

TEST(ShortNames, AFolderKeepsEveryNameItGaveForTheRun) {
  FolderAliases aliases;
  using Names = std::vector<std::string>;
  EXPECT_EQ(aliases.names_for(Names{"FOO.EXE", "Run.Bat", "long name.txt"}),
            (Names{"FOO.EXE", "RUN.BAT", "LONGNA~1.TXT"}));
  // FOO.EXE is gone: its name is not given to another file.
  EXPECT_EQ(aliases.names_for(Names{"Run.Bat", "foo.exe", "long name.txt"}),
            (Names{"RUN.BAT", "FOO~1.EXE", "LONGNA~1.TXT"}));
  EXPECT_EQ(aliases.names_for(Names{"FOO.EXE", "RUN.BAT", "Run.Bat", "foo.exe", "long name.txt", "long_nam.txt"}),
            (Names{"FOO.EXE", "RUN~1.BAT", "RUN.BAT", "FOO~1.EXE", "LONGNA~1.TXT", "LONG_NAM.TXT"}));
  // An 8.3 name that looks like an alias already given gets one of its own.
  EXPECT_EQ(aliases.names_for(Names{"FOO~1.EXE", "foo.exe"}), (Names{"FOO~1~1.EXE", "FOO~1.EXE"}));
}

TEST(ShortNames, EightThreeNamesAreRecognised) {
  for (const char* name : {"A", "ABCDEFGH.XYZ", "x~1.c", "FILE_1.$$$", "readme.TXT"}) {
    EXPECT_TRUE(host_name_is_8_3(name)) << name;
  }
  for (const char* name : {"", ".", ".profile", "ABCDEFGHI", "A.BCDE", "A.", "A.B.C", "A B", "A+B", "\xC3\xBC"}) {
    EXPECT_FALSE(host_name_is_8_3(name)) << name;
  }
}

}  // namespace
}  // namespace rs::test
