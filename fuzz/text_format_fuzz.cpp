// The formatter with any format against any list of typed arguments.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text_format.h"
#include "fuzz_pc.h"

namespace {

constexpr size_t MOST_ARGUMENTS = 8;
constexpr size_t LONGEST_TEXT = 300;

rs::FormatArg argument_take(FuzzedDataProvider& input, std::vector<std::string>& texts) {
  switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return rs::FormatArg(texts.emplace_back(input.ConsumeRandomLengthString(LONGEST_TEXT)));
    case 1:
      return rs::FormatArg(input.ConsumeIntegral<char>());
    case 2:
      return rs::FormatArg(input.ConsumeIntegral<int16_t>());
    case 3:
      return rs::FormatArg(input.ConsumeIntegral<uint16_t>());
    case 4:
      return rs::FormatArg(input.ConsumeIntegral<int32_t>());
    default:
      return rs::FormatArg(input.ConsumeIntegral<uint32_t>());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const auto max_chars = input.ConsumeIntegralInRange<size_t>(0, 200);
  std::vector<std::string> texts;
  texts.reserve(MOST_ARGUMENTS);  // the arguments point into these texts
  std::vector<rs::FormatArg> args;
  const size_t count = input.ConsumeIntegralInRange<size_t>(0, MOST_ARGUMENTS);
  for (size_t i = 0; i < count; ++i) args.push_back(argument_take(input, texts));
  const std::string format = input.ConsumeRemainingBytesAsString();

  const std::string text = rs::format_text(format, args, max_chars);
  rs::fuzz::check(text.size() <= max_chars, "the output keeps its limit");
  if (format.find('%') == std::string::npos) {
    rs::fuzz::check(text == format.substr(0, max_chars), "a format without conversions is copied");
  }
  return 0;
}
