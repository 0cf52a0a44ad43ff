#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/host_options.h"
#include "support/temp_folder.h"

namespace rs::test {
namespace {

// The options as one line, so a case states what it expects in a glance.
std::string summary(const HostOptions& o) {
  std::ostringstream s;
  for (const auto& d : o.drives) {
    s << "drive " << d.letter << ":" << d.path << (d.read_only ? " ro" : "");
    if (d.partition) s << " partition " << *d.partition;
    if (d.offset) s << " offset " << *d.offset;
    if (d.given != d.path) s << " given " << d.given;
    s << "; ";
  }
  if (o.current_drive) s << "current " << *o.current_drive << "; ";
  if (o.home) s << "home " << *o.home << "; ";
  if (o.memory_file) s << "memory " << *o.memory_file << "; ";
  if (o.first_mcb) s << "mcb " << std::hex << *o.first_mcb << std::dec << "; ";
  if (o.memory_out) s << "out " << *o.memory_out << "; ";
  if (o.monitor) s << "monitor; ";
  if (o.printer) s << "printer " << *o.printer << "; ";
  if (o.mono) s << "mono; ";
  if (o.keys) s << "keys " << *o.keys << "; ";
  if (o.keys_file) s << "keys-file " << *o.keys_file << "; ";
  if (o.headless) s << "headless; ";
  if (o.batch) s << "batch; ";
  if (o.screen_log) s << "log " << *o.screen_log << "; ";
  if (o.found_status) s << "found-status; ";
  if (o.no_found_status) s << "no-found-status; ";
  if (o.quiet) s << "quiet; ";
  if (o.progress) s << "progress; ";
  if (o.files_from) s << "files-from " << *o.files_from << (o.null_separated ? " null" : "") << "; ";
  for (const auto& glob : o.excludes) s << "exclude " << glob << "; ";
  if (o.list) s << "list; ";
  if (o.report) s << "report " << *o.report << "; ";
  if (o.backup) s << "backup " << *o.backup << "; ";
  if (o.keep_dates) s << "keep-dates; ";
  if (o.help) s << "help; ";
  if (o.version) s << "version; ";
  s << "dos";
  for (const auto& w : o.dos_words) s << " [" << w << "]";
  return s.str();
}

class HostOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(folder_ / "good.keys") << "C:{ENTER}{ESC}";
    std::ofstream(folder_ / "bad.keys") << "{NOPE}";
  }

  std::string file(const char* name) const { return (folder_ / name).string(); }

  TempFolder folder_;
};

struct Good {
  std::vector<std::string> arguments;
  std::string expected;
};

TEST_F(HostOptionsTest, CommandLinesUnderstood) {
  const std::vector<Good> cases = {
      {{}, "dos"},
      {{"C:\\", "-s", "/w", "-"}, "dos [C:\\] [-s] [/w] [-]"},
      {{"--drive", "d:=/srv/games", "--drive", "A:=disk.img:ro"},
       "drive D:/srv/games; drive A:disk.img ro; dos"},
      {{"--drive=E:=x=y"}, "drive E:x=y; dos"},
      {{"--drive", "C:=hd.img@2", "--drive", "D:=hd.img@5:ro"},
       "drive C:hd.img partition 2 given hd.img@2; drive D:hd.img ro partition 5 given hd.img@5; dos"},
      {{"--drive", "C:=hd.img@@32256"}, "drive C:hd.img offset 32256 given hd.img@@32256; dos"},
      {{"--drive", "C:=hd.img@@63s", "--drive", "D:=a@@1K", "--drive", "E:=b@@2M", "--drive", "F:=c@@1G"},
       "drive C:hd.img offset 32256 given hd.img@@63s; drive D:a offset 1024 given a@@1K; "
       "drive E:b offset 2097152 given b@@2M; drive F:c offset 1073741824 given c@@1G; dos"},
      {{"--drive", "C:=mail@host", "--drive", "D:=@3"}, "drive C:mail@host; drive D:@3; dos"},
      {{"--current", "d:", "--home", "/opt/h"}, "current D; home /opt/h; dos"},
      {{"--memory", "m.bin", "--first-mcb", "0253"}, "memory m.bin; mcb 253; dos"},
      {{"--memory", "m.bin", "--first-mcb", "0xFFFF"}, "memory m.bin; mcb ffff; dos"},
      {{"--memory", "m.bin", "--first-mcb=0X0a"}, "memory m.bin; mcb a; dos"},
      {{"--memory-out", "o.bin", "--monitor", "--mono"}, "out o.bin; monitor; mono; dos"},
      {{"--printer", "-"}, "printer -; dos"},
      {{"--keys", "ab{ENTER}", "--headless"}, "keys ab{ENTER}; headless; dos"},
      {{"--batch"}, "headless; batch; found-status; dos"},
      {{"--batch", "--no-found-status", "--quiet"}, "headless; batch; no-found-status; quiet; dos"},
      {{"--batch", "--progress"}, "headless; batch; found-status; progress; dos"},
      {{"--headless", "--progress"}, "headless; progress; dos"},
      {{"--found-status"}, "found-status; dos"},
      {{"--batch", "--files-from", "-", "--null", "--list"}, "headless; batch; found-status; files-from - null; list; dos"},
      {{"--exclude", "*.iso", "--exclude=*/tmp/*"}, "exclude *.iso; exclude */tmp/*; dos"},
      {{"--report", "-", "--json", "out.jsonl"}, "report -; dos"},
      {{"--screen-log", "s.txt", "--help", "--version"}, "log s.txt; help; version; dos"},
      {{"--printer", "a", "--printer", "b"}, "printer b; dos"},
      {{"--backup", "B", "--keep-dates", "-r"}, "backup B; keep-dates; dos [-r]"},
      {{"-s", "--mono", "C:\\DOS"}, "mono; dos [-s] [C:\\DOS]"},
      {{"--mono", "--", "--mono", "--drive", "--"}, "mono; dos [--mono] [--drive] [--]"},
  };
  for (const auto& c : cases) {
    const auto result = parse_host_options(c.arguments);
    EXPECT_EQ(result.error, "") << c.expected;
    EXPECT_EQ(summary(result.options), c.expected);
  }
}

TEST_F(HostOptionsTest, KeysFileIsReadableAndUnderstood) {
  const auto result = parse_host_options({"--keys-file", file("good.keys")});
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.options.keys_file, file("good.keys"));
}

struct Bad {
  std::vector<std::string> arguments;
  std::string error;
};

TEST_F(HostOptionsTest, CommandLinesRefusedWithOneLine) {
  const std::vector<Bad> cases = {
      {{"--frobnicate"}, "unknown option --frobnicate (retroscan --help lists the options)"},
      {{"--Mono"}, "unknown option --Mono (retroscan --help lists the options)"},
      {{"--mono=yes"}, "--mono takes no value"},
      {{"C:\\", "--drive"}, "--drive needs a value"},
      {{"--home="}, "--home needs a value"},
      {{"--backup"}, "--backup needs a value"},
      {{"--keep-dates=yes"}, "--keep-dates takes no value"},
      {{"--drive", "C:/tmp"}, "--drive C:/tmp: write X:=PATH or X:=PATH:ro"},
      {{"--drive", "1:=/tmp"}, "--drive 1:=/tmp: '1:' is no drive letter A: to Z:"},
      {{"--drive", "CD:=/tmp"}, "--drive CD:=/tmp: 'CD:' is no drive letter A: to Z:"},
      {{"--drive", "C:="}, "--drive C:=: the path is missing"},
      {{"--drive", "C:=:ro"}, "--drive C:=:ro: the path is missing"},
      {{"--drive", "c:=a", "--drive", "C:=b"}, "--drive: drive C: is given twice"},
      {{"--drive", "C:=hd.img@0"}, "--drive C:=hd.img@0: partitions are numbered from 1"},
      {{"--drive", "C:=hd.img@@"}, "--drive C:=hd.img@@: write the offset in bytes after @@, such as @@32256 or @@1M"},
      {{"--drive", "C:=hd.img@@12X"},
       "--drive C:=hd.img@@12X: write the offset in bytes after @@, such as @@32256 or @@1M"},
      {{"--current", "D"}, "--current D: write a drive letter A: to Z:"},
      {{"--memory", "m", "--first-mcb", "12345"},
       "--first-mcb 12345: write a hexadecimal segment, such as 0253 or 0x0253"},
      {{"--memory", "m", "--first-mcb", "0x"},
       "--first-mcb 0x: write a hexadecimal segment, such as 0253 or 0x0253"},
      {{"--memory", "m", "--first-mcb", "02G3"},
       "--first-mcb 02G3: write a hexadecimal segment, such as 0253 or 0x0253"},
      {{"--memory", "m", "--first-mcb", "-1"},
       "--first-mcb -1: write a hexadecimal segment, such as 0253 or 0x0253"},
      {{"--first-mcb", "0253"}, "--first-mcb belongs to a memory dump given with --memory"},
      {{"--keys", "{NOPE}"}, "--keys: unknown key {NOPE} in key script"},
      {{"--json", "-", "--report", "-"}, "only one of --json -, --printer - and --report - can go to standard output"},
      {{"--printer", "-", "--json=-"}, "only one of --json -, --printer - and --report - can go to standard output"},
      {{"--found-status", "--no-found-status"}, "--found-status and --no-found-status cannot both be given"},
      {{"--batch", "--null"}, "--null belongs to a list given with --files-from"},
      {{"--files-from", "list.txt"},
       "--files-from scans its paths one turn after another without a person at the keys: give --batch"},
      {{"--batch", "--exclude"}, "--exclude needs a value"},
      {{"--progress"}, "--progress tells on standard error how far a run without a screen has got: give --batch"},
      {{"--batch", "--progress", "--quiet"}, "--progress and --quiet cannot both be given"},
  };
  for (const auto& c : cases) {
    const auto result = parse_host_options(c.arguments);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
  }
}

TEST_F(HostOptionsTest, KeysFileMissingOrNotUnderstood) {
  const std::string missing = file("missing.keys");
  EXPECT_EQ(parse_host_options({"--keys-file", missing}).error,
            "--keys-file " + missing + ": the file cannot be read");
  EXPECT_EQ(parse_host_options({"--keys-file", file("bad.keys")}).error,
            "--keys-file " + file("bad.keys") + ": unknown key {NOPE} in key script");
}

// The engines' options: rule files in the order given, ClamAV's database
// named after --clamav only where the word is one (a folder to scan is a DOS
// word), and clamd's socket and timeout.
TEST_F(HostOptionsTest, EngineOptionsUnderstood) {
  std::filesystem::create_directories(folder_ / "db");
  std::ofstream(folder_ / "db" / "local.ndb") << "Test.X:0:*:41424344\n";
  std::ofstream(folder_ / "single.hdb") << "";
  std::filesystem::create_directories(folder_ / "games");
  std::ofstream(folder_ / "games" / "GAME.COM") << "";
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> yara;
    std::optional<std::string> clamav;
    std::optional<std::string> clamd;
    int timeout;
    std::vector<std::string> dos_words;
  };
  const std::string db = file("db");
  const std::string games = file("games");
  const Case cases[] = {
      {{"--yara", "a.yar", "--yara=b.yarc", "C:\\"}, {"a.yar", "b.yarc"}, {}, {}, 30, {"C:\\"}},
      {{"--clamav", "C:\\"}, {}, "/var/lib/clamav", {}, 30, {"C:\\"}},
      {{"--clamav"}, {}, "/var/lib/clamav", {}, 30, {}},
      {{"--clamav", "-s"}, {}, "/var/lib/clamav", {}, 30, {"-s"}},
      {{"--clamav", db, games}, {}, db, {}, 30, {games}},
      {{"--clamav", games, db}, {}, "/var/lib/clamav", {}, 30, {games, db}},
      {{"--clamav", file("single.hdb")}, {}, file("single.hdb"), {}, 30, {}},
      {{"--clamav=" + games}, {}, games, {}, 30, {}},
      {{"--clamav="}, {}, "/var/lib/clamav", {}, 30, {}},
      {{"--clamd", "/run/clamav/clamd.ctl", "--clamd-timeout", "5"}, {}, {}, "/run/clamav/clamd.ctl", 5, {}},
  };
  for (const Case& c : cases) {
    const auto result = parse_host_options(c.arguments);
    EXPECT_EQ(result.error, "") << c.arguments[0];
    EXPECT_EQ(result.options.yara, c.yara);
    EXPECT_EQ(result.options.clamav, c.clamav);
    EXPECT_EQ(result.options.clamd, c.clamd);
    EXPECT_EQ(result.options.clamd_timeout, c.timeout);
    EXPECT_EQ(result.options.dos_words, c.dos_words);
  }
}

TEST_F(HostOptionsTest, EngineOptionsRefusedWithOneLine) {
  const std::vector<Bad> cases = {
      {{"--yara"}, "--yara needs a value"},
      {{"--clamd"}, "--clamd needs a value"},
      {{"--clamd-timeout", "0"}, "--clamd-timeout 0: write a number of seconds from 1 to 3600"},
      {{"--clamd-timeout", "3601"}, "--clamd-timeout 3601: write a number of seconds from 1 to 3600"},
      {{"--clamd-timeout", "5s"}, "--clamd-timeout 5s: write a number of seconds from 1 to 3600"},
      {{"--clamav", "--clamd", "s"}, "--clamav and --clamd both hand the files to ClamAV: give one of them"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_host_options(c.arguments).error, c.error);
}

}  // namespace
}  // namespace rs::test
