#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rs {

// One argument of a formatted text. Texts of the message file are formats
// from outside the program, so they are never handed to the C library's
// printf: format_text below takes the conversions the program's arguments need
// and checks each against the argument's type.
class FormatArg {
 public:
  enum class Type { text, character, integer };

  FormatArg(const char* text) : type_(Type::text), text_(text ? text : "") {}
  FormatArg(std::string_view text) : type_(Type::text), text_(text) {}
  FormatArg(const std::string& text) : type_(Type::text), text_(text) {}
  FormatArg(char c) : type_(Type::character), value_(static_cast<unsigned char>(c)), bits_(8) {}
  FormatArg(int16_t v) : type_(Type::integer), value_(v), bits_(16) {}
  FormatArg(uint16_t v) : type_(Type::integer), value_(v), bits_(16) {}
  FormatArg(int32_t v) : type_(Type::integer), value_(v), bits_(32) {}
  FormatArg(uint32_t v) : type_(Type::integer), value_(v), bits_(32) {}

  Type type() const { return type_; }
  std::string_view text() const { return text_; }
  int64_t value() const { return value_; }
  int bits() const { return bits_; }

 private:
  Type type_;
  std::string_view text_;
  int64_t value_ = 0;
  int bits_ = 0;
};

// Formats like printf with the conversions %s %c %d %i %u %x %X and their
// l forms, with the flags - + blank 0 #, a width and a precision (no *), and
// %%. A conversion that is unknown, that has no argument left or whose
// argument has another type is copied as it stands. At most max_chars
// characters are produced.
std::string format_text(std::string_view format, std::span<const FormatArg> args,
                        size_t max_chars = 89);

// The conversions of a format in the order format_text meets them, each as
// "%", its l and its conversion character, without flags, width or precision:
// "Files %10lu%s" gives "%lu%s". Conversions format_text does not know are
// kept too ("%f"), and "%%" is left out. Two texts whose sequences are equal
// take the same arguments.
std::string format_conversions(std::string_view format);

template <typename... Args>
std::string format(std::string_view format_string, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  return format_text(format_string, list);
}

}  // namespace rs
