// The small texts the outputs are made of: CSV fields, text for HTML and for
// a script element, URIs and times of SARIF, bars of a chart.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "report_tool/csv_tables.h"
#include "report_tool/html_text.h"
#include "report_tool/sarif_log.h"
#include "report_tool/svg_chart.h"
#include "report_tool/utf8_text.h"

namespace rs::report_tool {
namespace {

struct TextCase {
  std::string in;
  std::string out;
};

TEST(OutputTextsTest, CsvFieldsAreQuotedAsRfc4180AndFormulasGuarded) {
  const TextCase cases[] = {
      {"", ""},
      {"C:\\GAMES\\X.COM", "C:\\GAMES\\X.COM"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", "'+1"},
      {"-rf", "'-rf"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tTAB", "'\tTAB"},
      {"\rstart", "\"'\rstart\""},
      {"a=b", "a=b"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(csv_field(c.in), c.out) << c.in;
  std::ostringstream line;
  write_csv_line(line, {"a", "b,c", ""});
  EXPECT_EQ(line.str(), "a,\"b,c\",\r\n");
}

TEST(OutputTextsTest, NoNameCanOpenMarkupOrCloseTheScriptElement) {
  EXPECT_EQ(html_escaped(R"x(<img src=x onerror="go('1')"> & more)x"),
            "&lt;img src=x onerror=&quot;go(&#39;1&#39;)&quot;&gt; &amp; more");
  const std::string safe = script_safe_json(R"x(["</script><script>alert(1)</script>","<!--","a&b"])x");
  EXPECT_EQ(safe.find('<'), std::string::npos);
  EXPECT_EQ(safe.find('>'), std::string::npos);
  EXPECT_EQ(safe, R"x(["\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e","\u003c!--","a\u0026b"])x");
}

TEST(OutputTextsTest, UrisArePercentEncodedAndDosPathsBecomeRelativeUris) {
  EXPECT_EQ(file_uri("/home/ann/disks/hd.img"), "file:///home/ann/disks/hd.img");
  EXPECT_EQ(file_uri("/home/ann/My Games/a#b?c%.zip"), "file:///home/ann/My%20Games/a%23b%3Fc%25.zip");
  EXPECT_EQ(file_uri("/x/caf\xC3\xA9"), "file:///x/caf%C3%A9");
  EXPECT_EQ(inside_uri("DISKS.ZIP\\DISK1.IMG\\TETRIS.COM"), "DISKS.ZIP/DISK1.IMG/TETRIS.COM");
  EXPECT_EQ(inside_uri("C:X\\~A B"), "C%3AX/~A%20B") << "no segment reads as a scheme";
}

TEST(OutputTextsTest, LocalTimesWithTheirOffsetBecomeUtc) {
  const TextCase cases[] = {
      {"2025-03-14T09:26:53+01:00", "2025-03-14T08:26:53Z"},
      {"2025-03-14T23:30:00-02:30", "2025-03-15T02:00:00Z"},
      {"2024-03-01T00:10:00+01:00", "2024-02-29T23:10:00Z"},
      {"2025-01-01T00:00:00+00:00", "2025-01-01T00:00:00Z"},
      {"2025-03-14 09:26:53", ""},
      {"2025-03-14T09:26:53+01:00 and more", ""},
      {"", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(utc_time(c.in), c.out) << c.in;
}

TEST(OutputTextsTest, BadBytesBecomeReplacementCharacters) {
  const TextCase cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9", "caf\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // an overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF0\x9F\x98", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(valid_utf8(c.in), c.out);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
  }
}

TEST(OutputTextsTest, ChartsKeepTheLargestBarsAndAddUpTheRest) {
  ChartBars bars;
  for (int i = 1; i <= 20; ++i) bars.emplace_back("<virus " + std::to_string(i) + ">", i);
  const std::string svg = svg_bar_chart("Viruses & more", bars, 5);
  EXPECT_EQ(svg.find("<virus"), std::string::npos) << "labels are escaped";
  EXPECT_NE(svg.find("&lt;virus 20&gt;"), std::string::npos);
  EXPECT_NE(svg.find("&lt;virus 17&gt;"), std::string::npos);
  EXPECT_EQ(svg.find("&lt;virus 16&gt;"), std::string::npos);
  EXPECT_NE(svg.find("16 others: 136"), std::string::npos) << "1 + 2 + ... + 16";
  size_t rects = 0;
  for (size_t at = svg.find("<rect"); at != std::string::npos; at = svg.find("<rect", at + 1)) ++rects;
  EXPECT_EQ(rects, 5u);
}

}  // namespace
}  // namespace rs::report_tool
