#pragma once

#include <array>
#include <span>
#include <string_view>

#include "common/text_format.h"

namespace rs {

// The printer and the report file, which get the same text as the window.
enum class Channel { printer, report_file };

// Writes the formatted text to a channel when the options switch it on. The
// window cuts its lines at 89 characters; these channels take them whole.
void channel_write_args(Channel channel, std::string_view format, std::span<const FormatArg> args);

template <typename... Args>
void channel_write(Channel channel, std::string_view format_string, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  channel_write_args(channel, format_string, list);
}

// The same text to the printer, then to the report file.
template <typename... Args>
void channels_write(std::string_view format_string, const Args&... args) {
  channel_write(Channel::printer, format_string, args...);
  channel_write(Channel::report_file, format_string, args...);
}

// A result line: in yellow in the current window, then to the printer and to
// the report file.
void report_line_args(std::string_view format, std::span<const FormatArg> args);

template <typename... Args>
void report_line(std::string_view format_string, const Args&... args) {
  const std::array<FormatArg, sizeof...(Args)> list{FormatArg(args)...};
  report_line_args(format_string, list);
}

}  // namespace rs
