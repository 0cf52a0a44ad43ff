#include "host/folder/dos_attrib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rs::test {
namespace {

std::vector<uint8_t> hex(std::string_view text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Values as Samba's own encoder writes them: attributes 26h (archive, system,
// hidden) and a create time, in each version of the record.
TEST(DosAttrib, ReadsEveryFormSambaWrites) {
  struct Case {
    const char* what;
    std::vector<uint8_t> value;
    std::optional<uint32_t> attributes;
    std::optional<uint64_t> create_time;
  };
  constexpr uint64_t CREATED = 0x01d2aabbccddeeffULL;
  const Case cases[] = {
      {"text with its zero", hex("3078323600"), 0x26, std::nullopt},
      {"text alone", {'0', 'x', '2', '2'}, 0x22, std::nullopt},
      {"version 1",
       hex("307832360000010001000000260000000000000000000000000000000000000000000000ffeeddccbbaad2010000000000000000"),
       0x26, CREATED},
      {"version 2",
       hex("30783236000002000200000000000000260000000000000000000000000000000000000000000000ffeeddccbbaad2010000000000"
           "000000000000000000000000"),
       0x26, CREATED},
      {"version 3",
       hex("30783236000003000300000001000000260000000000000000000000000000000000000000000000ffeeddccbbaad20100000000"
           "00000000"),
       0x26, std::nullopt},
      {"version 4", hex("000004000400000001000000260000000000000000000000ffeeddccbbaad201"), 0x26, std::nullopt},
      {"version 5", hex("00000500050000000100000026000000ffeeddccbbaad201"), 0x26, std::nullopt},
      {"version 5 with a create time", hex("00000500050000001100000026000000ffeeddccbbaad201"), 0x26, CREATED},
      {"version 5 without valid attributes", hex("00000500050000001000000026000000ffeeddccbbaad201"), std::nullopt,
       std::nullopt},
      {"version 5 cut short", hex("0000050005000000010000002600"), std::nullopt, std::nullopt},
      {"versions that disagree", hex("00000500040000000100000026000000ffeeddccbbaad201"), std::nullopt,
       std::nullopt},
      {"unknown version", hex("00000900090000000100000026000000ffeeddccbbaad201"), std::nullopt, std::nullopt},
      {"text that is no number", {'h', 'i', 0}, std::nullopt, std::nullopt},
      {"empty", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = dos_attrib_parse(c.value);
    ASSERT_EQ(parsed.has_value(), c.attributes.has_value()) << c.what;
    if (!parsed) continue;
    EXPECT_EQ(parsed->attributes, *c.attributes) << c.what;
    EXPECT_EQ(parsed->create_time, c.create_time) << c.what;
  }
}

TEST(DosAttrib, WritesVersionFiveAsSambaDoes) {
  EXPECT_EQ(dos_attrib_encode({0x26, 0x01d2aabbccddeeffULL}),
            hex("00000500050000001100000026000000ffeeddccbbaad201"));
  EXPECT_EQ(dos_attrib_encode({0x22, std::nullopt}), hex("000005000500000001000000220000000000000000000000"));
}

}  // namespace
}  // namespace rs::test
