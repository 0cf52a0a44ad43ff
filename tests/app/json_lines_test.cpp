// JSON Lines as they reach a file: texts that are not UTF-8 keep their exact
// bytes beside them, and no C1 control goes out raw.
#include "app/json_lines.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/disk_images.h"

namespace rs::test {
namespace {

using json = nlohmann::ordered_json;

// The one line that writing `record` gives.
std::string written(const json& record) {
  TempDir dir;
  std::string error;
  const std::string path = dir.file("out.jsonl");
  auto lines = JsonLines::open(path, false, error);
  EXPECT_TRUE(lines) << error;
  lines->write(record);
  EXPECT_EQ(lines->finish(), "");
  lines.reset();
  const auto bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

TEST(JsonLinesTest, ATextThatIsNotUtf8HasItsExactBytesBesideIt) {
  const struct {
    const char* what;
    std::string name;
    const char* exact;  // base64, or nothing for a name that is UTF-8
  } cases[] = {
      {"a byte that starts nothing", "/d/bad\xff.com", "L2QvYmFk/y5jb20="},
      {"an overlong form", "/d/\xc0\xaf.com", "L2QvwK8uY29t"},
      {"a surrogate", "/d/\xed\xa0\x80.com", "L2Qv7aCALmNvbQ=="},
      {"a sequence cut at the end", "/d/cut\xe2\x82", "L2QvY3V04oI="},
      {"past U+10FFFF", "/d/\xf4\x90\x80\x80", "L2Qv9JCAgA=="},
      {"UTF-8 of four bytes", "/d/\xf0\x9f\x92\xbe.com", nullptr},
      {"plain", "/d/GAME.COM", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string line = written({{"record", "infected_file"}, {"host_path", c.name}, {"row", 1}});
    const json back = json::parse(line);
    if (c.exact) {
      EXPECT_EQ(back["host_path_base64"], c.exact);
      const std::vector<std::string> keys = {"record", "host_path", "host_path_base64", "row"};
      std::vector<std::string> order;
      for (const auto& [key, value] : back.items()) order.push_back(key);
      EXPECT_EQ(order, keys) << "the bytes right after the text";
    } else {
      EXPECT_EQ(back["host_path"], c.name);
      EXPECT_FALSE(back.contains("host_path_base64"));
    }
  }
}

TEST(JsonLinesTest, TextsInsideArraysAndObjectsAreKeptToo) {
  const json record = {{"record", "start"},
                       {"dos_words", {"C:\\", "\xff"}},
                       {"drives", {{{"letter", "C"}, {"folder", "/d/\xfe"}}}}};
  const json back = json::parse(written(record));
  EXPECT_EQ(back["dos_words_base64"], json({nullptr, "/w=="}));
  EXPECT_EQ(back["drives"][0]["folder_base64"], "L2Qv/g==");
}

TEST(JsonLinesTest, C1ControlsAreEscaped) {
  const std::string line = written({{"host_path", "/d/a\xc2\x85\xc2\x9b\xc2\xa0.com"}});
  EXPECT_EQ(line, "{\"host_path\":\"/d/a\\u0085\\u009b\xc2\xa0.com\"}\n") << "U+00A0 is no control";
}

}  // namespace
}  // namespace rs::test
