#include "common/text_format.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace rs {

namespace {

// A width or precision beyond any output limit acts like the limit itself;
// keeping the number bounded keeps "%999999999999d" from overflowing.
constexpr size_t NUMBER_CAP = 1'000'000;

// The text being built, never longer than its limit: whatever would pass the
// limit is dropped, padding included, so a huge width costs nothing.
class Output {
 public:
  explicit Output(size_t limit) : limit_(limit) {}
  bool full() const { return text_.size() >= limit_; }
  void put(std::string_view text) { text_.append(text.substr(0, room())); }
  void repeat(size_t count, char c) { text_.append(std::min(count, room()), c); }
  std::string take() { return std::move(text_); }

 private:
  size_t room() const { return limit_ - std::min(limit_, text_.size()); }
  size_t limit_;
  std::string text_;
};

struct Conversion {
  bool left = false;       // -
  bool plus = false;       // +
  bool space = false;      // blank
  bool zero = false;       // 0
  bool alternate = false;  // #
  size_t width = 0;
  std::optional<size_t> precision;
  bool long_form = false;  // l
  char kind = 0;           // the conversion character; 0 when the format ended first
  size_t length = 0;       // characters from the % through the conversion character
};

size_t number_parse(std::string_view format, size_t& at) {
  size_t value = 0;
  while (at < format.size() && format[at] >= '0' && format[at] <= '9') {
    value = std::min(NUMBER_CAP, value * 10 + static_cast<size_t>(format[at] - '0'));
    ++at;
  }
  return value;
}

bool flag_take(Conversion& conversion, char c) {
  switch (c) {
    case '-':
      conversion.left = true;
      return true;
    case '+':
      conversion.plus = true;
      return true;
    case ' ':
      conversion.space = true;
      return true;
    case '0':
      conversion.zero = true;
      return true;
    case '#':
      conversion.alternate = true;
      return true;
    default:
      return false;
  }
}

// Reads the conversion that starts with the % at format[0].
Conversion conversion_parse(std::string_view format) {
  Conversion conversion;
  size_t at = 1;
  while (at < format.size() && flag_take(conversion, format[at])) ++at;
  conversion.width = number_parse(format, at);
  if (at < format.size() && format[at] == '.') {
    ++at;
    conversion.precision = number_parse(format, at);
  }
  if (at < format.size() && format[at] == 'l') {
    conversion.long_form = true;
    ++at;
  }
  if (at < format.size()) conversion.kind = format[at++];
  conversion.length = at;
  return conversion;
}

bool is_integer_kind(char kind) {
  return kind == 'd' || kind == 'i' || kind == 'u' || kind == 'x' || kind == 'X';
}

// The conversions this formatter knows; the l form only with the integer ones.
bool is_known(const Conversion& conversion) {
  if (is_integer_kind(conversion.kind)) return true;
  return !conversion.long_form && (conversion.kind == 's' || conversion.kind == 'c');
}

// A character is an integer as far as C's arguments go: %c takes either, and
// so do the integer conversions. Only text against number is a mismatch.
bool fits(const Conversion& conversion, const FormatArg& arg) {
  if (conversion.kind == 's') return arg.type() == FormatArg::Type::text;
  return arg.type() != FormatArg::Type::text;
}

void padded_put(Output& out, const Conversion& conversion, std::string_view body) {
  const size_t pad = conversion.width > body.size() ? conversion.width - body.size() : 0;
  if (!conversion.left) out.repeat(pad, ' ');
  out.put(body);
  if (conversion.left) out.repeat(pad, ' ');
}

std::string digits_of(uint64_t magnitude, const Conversion& conversion) {
  if (conversion.precision == 0 && magnitude == 0) return {};
  const bool hex = conversion.kind == 'x' || conversion.kind == 'X';
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, magnitude, hex ? 16 : 10).ptr;
  std::string text(digits, end);
  if (conversion.kind == 'X') {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
      return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    });
  }
  return text;
}

// Without l an argument is an int of 16 bits, with l a long of 32 bits, as on
// the machine the formats were written for.
void integer_put(Output& out, const Conversion& conversion, int64_t value) {
  const bool is_signed = conversion.kind == 'd' || conversion.kind == 'i';
  std::string_view prefix;
  uint64_t magnitude = 0;
  if (is_signed) {
    const int64_t v =
        conversion.long_form ? static_cast<int32_t>(value) : static_cast<int16_t>(value);
    magnitude = static_cast<uint64_t>(v < 0 ? -v : v);
    prefix = v < 0 ? "-" : conversion.plus ? "+" : conversion.space ? " " : "";
  } else {
    magnitude = conversion.long_form ? static_cast<uint32_t>(value) : static_cast<uint16_t>(value);
    if (conversion.alternate && conversion.kind != 'u' && magnitude != 0) {
      prefix = conversion.kind == 'X' ? "0X" : "0x";
    }
  }
  const std::string digits = digits_of(magnitude, conversion);
  const size_t zeros =
      conversion.precision.value_or(0) > digits.size() ? *conversion.precision - digits.size() : 0;
  const size_t length = prefix.size() + zeros + digits.size();
  const size_t pad = conversion.width > length ? conversion.width - length : 0;
  const bool zero_pad = conversion.zero && !conversion.left && !conversion.precision;
  if (!conversion.left && !zero_pad) out.repeat(pad, ' ');
  out.put(prefix);
  out.repeat(zeros + (zero_pad ? pad : 0), '0');
  out.put(digits);
  if (conversion.left) out.repeat(pad, ' ');
}

void argument_put(Output& out, const Conversion& conversion, const FormatArg& arg) {
  if (conversion.kind == 's') {
    std::string_view text = arg.text();
    if (conversion.precision) text = text.substr(0, *conversion.precision);
    padded_put(out, conversion, text);
  } else if (conversion.kind == 'c') {
    const char c = static_cast<char>(static_cast<uint8_t>(arg.value()));
    padded_put(out, conversion, std::string_view(&c, 1));
  } else {
    integer_put(out, conversion, arg.value());
  }
}

}  // namespace

std::string format_text(std::string_view format, std::span<const FormatArg> args,
                        size_t max_chars) {
  Output out(max_chars);
  size_t next_arg = 0;
  size_t at = 0;
  while (at < format.size() && !out.full()) {
    const size_t percent = format.find('%', at);
    out.put(format.substr(at, percent - at));
    if (percent == std::string_view::npos) break;
    const std::string_view rest = format.substr(percent);
    const Conversion conversion = conversion_parse(rest);
    at = percent + conversion.length;
    if (conversion.length == 2 && conversion.kind == '%') {
      out.put("%");
    } else if (is_known(conversion) && next_arg < args.size()) {
      // A mismatched argument is used up all the same, so the ones after it
      // still meet the conversions they were meant for.
      const FormatArg& arg = args[next_arg++];
      if (fits(conversion, arg)) {
        argument_put(out, conversion, arg);
      } else {
        out.put(rest.substr(0, conversion.length));
      }
    } else {
      out.put(rest.substr(0, conversion.length));
    }
  }
  return out.take();
}

std::string format_conversions(std::string_view format) {
  std::string conversions;
  for (size_t percent = format.find('%'); percent != std::string_view::npos; percent = format.find('%', percent)) {
    const Conversion conversion = conversion_parse(format.substr(percent));
    percent += conversion.length;
    if (conversion.length == 2 && conversion.kind == '%') continue;
    conversions += '%';
    if (conversion.long_form) conversions += 'l';
    if (conversion.kind != 0) conversions += conversion.kind;
  }
  return conversions;
}

}  // namespace rs
