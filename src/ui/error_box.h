/*
 * Lets callers pass any number of message arguments: the templates pack them into an array for the
 * two non-template functions.
 */
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "common/text_format.h"

namespace rs {

void fatal_message_args(std::string_view format, std::span<const FormatArg> args);
void error_box_args(std::string_view format, std::span<const FormatArg> args);
void screen_print_line(std::string_view text);

template <typename... Args>
void fatal_message(std::string_view format_string, const Args&... args) {
  // The array lives only until this call ends, so fatal_message_args must not keep the span.
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  fatal_message_args(format_string, list);
}

template <typename... Args>
void error_box(std::string_view format_string, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  error_box_args(format_string, list);
}

}  // namespace rs
