// YARA rules as the program loads and runs them: sources and compiled rules,
// what a match carries, the variables rules see, and the files refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/engines/yara_rules.h"
#include "support/disk_images.h"

namespace rs::test {
namespace {

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class YaraRulesTest : public ::testing::Test {
 protected:
  std::string rules_file(const std::string& name, const std::string& text) const {
    const std::string path = dir.file(name);
    write_file(path, bytes_of(text));
    return path;
  }

  std::unique_ptr<SignatureEngine> load(const std::vector<std::string>& files) {
    std::string error;
    auto rules = load_yara_rules(files, error);
    EXPECT_TRUE(rules) << error;
    EXPECT_TRUE(error.empty()) << error;
    return rules;
  }

  static std::vector<std::string> names_found(SignatureEngine& rules, std::string_view bytes,
                                              const EngineSubject& subject = {}) {
    EngineAnswer answer;
    const auto data = bytes_of(bytes);
    rules.scan(data, subject, answer);
    EXPECT_TRUE(answer.misses.empty());
    std::vector<std::string> names;
    for (const auto& match : answer.matches) names.push_back(match.name);
    return names;
  }

  TempDir dir;
};

TEST_F(YaraRulesTest, AMatchCarriesItsNameNamespaceTagsAndMeta) {
  const auto rules = load({rules_file("a.yar", R"(
rule Planted : dos old {
  meta:
    author = "keeper"
    level = 3
    checked = true
  strings:
    $s = "PLANTED"
  condition:
    $s
}
private rule Hidden { strings: $s = "PLANTED" condition: $s }
rule Absent { strings: $s = "NOWHERE" condition: $s }
)")});
  ASSERT_TRUE(rules);
  EngineAnswer answer;
  const auto data = bytes_of("some PLANTED bytes");
  rules->scan(data, {}, answer);
  ASSERT_EQ(answer.matches.size(), 1u) << "a private rule is not a find";
  const EngineMatch& match = answer.matches[0];
  EXPECT_EQ(match.engine, "YARA");
  EXPECT_EQ(match.name, "Planted");
  EXPECT_EQ(match.rule_namespace, "default");
  EXPECT_EQ(match.tags, (std::vector<std::string>{"dos", "old"}));
  ASSERT_EQ(match.meta.size(), 3u);
  EXPECT_EQ(match.meta[0].name, "author");
  EXPECT_EQ(match.meta[0].type, EngineMeta::Type::text);
  EXPECT_EQ(match.meta[0].text, "keeper");
  EXPECT_EQ(match.meta[1].type, EngineMeta::Type::number);
  EXPECT_EQ(match.meta[1].number, 3);
  EXPECT_EQ(match.meta[2].type, EngineMeta::Type::flag);
  EXPECT_TRUE(match.meta[2].flag);
  EXPECT_TRUE(names_found(*rules, "clean").empty());
}

TEST_F(YaraRulesTest, RulesSeeTheSubjectAsVariables) {
  const auto rules = load({rules_file("vars.yar", R"(
rule Exe { condition: kind == "EXE" }
rule Com { condition: kind == "COM" }
rule Sector { condition: kind == "sector" }
rule Floppy { condition: boot_sector == "floppy" }
rule Partition { condition: boot_sector == "partition" }
rule InZip { condition: dos_path matches /\.ZIP\\/ }
rule OnHost { condition: host_path endswith "/disk.img" }
rule Memory { condition: kind == "memory" and dos_path == "" }
)")});
  ASSERT_TRUE(rules);
  struct Case {
    EngineSubject subject;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {{EngineTarget::file, "C:\\GAMES.ZIP\\A.EXE", "/h/games.zip", "EXE", ""}, {"Exe", "InZip"}},
      {{EngineTarget::file, "C:\\B.COM", "/h/B.COM", "COM", ""}, {"Com"}},
      {{EngineTarget::sector, "C:\\DISK.IMG", "/h/disk.img", "sector", "floppy"}, {"Sector", "Floppy", "OnHost"}},
      {{EngineTarget::sector, "C:", "/h/hd.img", "sector", "partition"}, {"Sector", "Partition"}},
      {{EngineTarget::memory, "", "/h/dump.bin", "memory", ""}, {"Memory"}},
  };
  for (const Case& c : cases) {
    // Each thing is told anew: nothing of the one before stays.
    EXPECT_EQ(names_found(*rules, "", c.subject), c.found) << c.subject.dos_path;
  }
}

TEST_F(YaraRulesTest, SourcesCompileTogetherBesideRulesCompiledByYarac) {
  const std::string first = rules_file("first.yar", "rule First { strings: $s = \"ONE\" condition: $s }");
  const std::string second = rules_file("second.yar", "rule Second { strings: $s = \"TWO\" condition: $s }");
  const std::string source = rules_file("third.yar", "rule Third { condition: kind == \"COM\" and uint8(0) == 0xE9 }");
  const std::string compiled = dir.file("third.yarc");
  run_tool("yarac -d kind=none " + shell_quoted(source) + " " + shell_quoted(compiled));
  const std::string bare = dir.file("bare.yarc");
  run_tool("yarac " + shell_quoted(second) + " " + shell_quoted(bare));
  const auto rules = load({first, compiled, second, bare});
  ASSERT_TRUE(rules);
  const EngineSubject com{EngineTarget::file, "C:\\X.COM", "", "COM", ""};
  EXPECT_EQ(names_found(*rules, "\xE9 ONE TWO", com), (std::vector<std::string>{"Third", "Second", "First", "Second"}))
      << "the compiled sets in the order given, then the sources compiled together";
}

TEST_F(YaraRulesTest, RulesThatCannotBeUsedAreRefusedWithOneLine) {
  const std::string good = rules_file("good.yar", "rule Good { condition: true }");
  struct Case {
    std::string name;
    std::vector<std::string> files;
    std::string says;
  };
  const Case cases[] = {
      {"syntax", {rules_file("bad.yar", "rule Bad {\n  condition:\n    true and\n}\n")}, "bad.yar: line 4: syntax error"},
      {"unknown variable", {rules_file("var.yar", "rule V { condition: drive == \"A\" }")}, "undefined identifier \"drive\""},
      {"same name twice", {good, rules_file("again.yar", "rule Good { condition: false }")}, "duplicated identifier \"Good\""},
      {"missing file", {dir.file("none.yar")}, "none.yar: the file cannot be read"},
      {"damaged compiled rules", {rules_file("damaged.yarc", "YARA this is no compiled rule file")}, "damaged.yarc: "},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(load_yara_rules(c.files, error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(error.starts_with("--yara ")) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace rs::test
