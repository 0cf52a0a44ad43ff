#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text_format.h"

namespace rs::test {
namespace {

struct FormatCase {
  const char* format;
  std::vector<FormatArg> args;
  std::string expected;
};

void expect_formats(const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases) {
    EXPECT_EQ(format_text(c.format, c.args), c.expected) << "format \"" << c.format << "\"";
  }
}

TEST(FormatText, Conversions) {
  expect_formats({
      {"plain text", {}, "plain text"},
      {"%s files", {"12"}, "12 files"},
      {"[%5s][%-5s][%.2s]", {"ab", "ab", "abcdef"}, "[   ab][ab   ][ab]"},
      {"%c%3c%-3c|", {'x', 'y', 'z'}, "x  yz  |"},
      {"%d %i", {int16_t{-42}, int16_t{42}}, "-42 42"},
      {"%d", {int16_t{-32768}}, "-32768"},
      {"%u", {int16_t{-1}}, "65535"},
      {"%ld %lu", {int32_t{70000}, uint32_t{4000000000}}, "70000 4000000000"},
      {"%ld", {int32_t{-2147483647 - 1}}, "-2147483648"},
      {"%x %X %lx", {uint16_t{255}, uint16_t{255}, uint32_t{0xDEADBEEF}}, "ff FF deadbeef"},
      {"%#x %#X %#x %#o", {uint16_t{255}, uint16_t{255}, uint16_t{0}}, "0xff 0XFF 0 %#o"},
      {"[%+d][% d][%+ d][% d]", {int16_t{5}, int16_t{5}, int16_t{5}, int16_t{-5}},
       "[+5][ 5][+5][-5]"},
      {"[%05d][%-5d][%04x][%-05d]", {int16_t{-42}, int16_t{42}, uint16_t{10}, int16_t{1}},
       "[-0042][42   ][000a][1    ]"},
      {"[%.3d][%.0d][%5.3d][%08.3d]", {int16_t{7}, int16_t{0}, int16_t{7}, int16_t{7}},
       "[007][][  007][     007]"},
      {"100%% %%d", {}, "100% %d"},
      {"no arguments used", {"surplus", int16_t{1}}, "no arguments used"},
  });
}

TEST(FormatText, AnIntWithoutLIs16Bits) {
  expect_formats({
      {"%d", {int32_t{70000}}, "4464"},
      {"%u", {int32_t{-1}}, "65535"},
      {"%lu", {int16_t{-1}}, "4294967295"},
  });
}

TEST(FormatText, CharactersAndIntegersStandForEachOther) {
  expect_formats({
      {"%d", {'A'}, "65"},
      {"%c", {int16_t{66}}, "B"},
      {"%x", {'\xff'}, "ff"},
  });
}

TEST(FormatText, WhatCannotBeFormattedIsCopiedAsItStands) {
  expect_formats({
      {"%n%s", {"x"}, "%nx"},
      {"%f %d", {int16_t{3}}, "%f 3"},
      {"%s%s%s%s", {"a"}, "a%s%s%s"},
      {"%d %s", {"abc", "def"}, "%d def"},
      {"%s", {int16_t{1}}, "%s"},
      {"%ls %s", {"a"}, "%ls a"},
      {"%hd %lld %*d", {int16_t{1}}, "%hd %lld %*d"},
      {"abc%", {}, "abc%"},
      {"%", {}, "%"},
      {"%-", {}, "%-"},
      {"%5", {int16_t{1}}, "%5"},
      {"%l", {int16_t{1}}, "%l"},
      {"%5%", {}, "%5%"},
  });
}

TEST(FormatText, OutputStopsAt89Characters) {
  const std::string x10000(10000, 'x');
  std::string d5000;
  for (int i = 0; i < 5000; ++i) d5000 += "%d";
  expect_formats({
      {"%999999d", {int16_t{1}}, std::string(89, ' ')},
      {"%-999999d", {int16_t{1}}, "1" + std::string(88, ' ')},
      {"%.999999d", {int16_t{1}}, std::string(89, '0')},
      {"%99999999999999999999999999s", {"a"}, std::string(89, ' ')},
      {x10000.c_str(), {}, std::string(89, 'x')},
      {d5000.c_str(), {}, d5000.substr(0, 89)},
      {"%s", {x10000}, std::string(89, 'x')},
  });
  EXPECT_EQ(format_text("abcdef", {}, 3), "abc");
  EXPECT_EQ(format_text("%s", std::vector<FormatArg>{"abcdef"}, 0), "");
}

}  // namespace
}  // namespace rs::test
