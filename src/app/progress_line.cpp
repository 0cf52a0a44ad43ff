#include "app/progress_line.h"

#include <sys/ioctl.h>

#include <array>
#include <cstdio>

#include "app/batch_lines.h"
#include "host/whole_transfer.h"

namespace rs {

namespace {

constexpr std::string_view ERASE_TO_END = "\x1b[K";
constexpr std::string_view CUT_MARK = "...";
constexpr size_t COLUMNS_UNKNOWN = 80;

// 1234567 as "1,234,567".
std::string with_commas(uint64_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// Bytes in decimal units: "512 B", "1.5 kB", "5.6 MB"; what would round up
// to 1000.0 takes the next unit.
std::string in_units(double bytes) {
  constexpr std::array<const char*, 6> UNITS = {"B", "kB", "MB", "GB", "TB", "PB"};
  constexpr double NEXT_UNIT = 999.95;
  size_t unit = 0;
  while (bytes >= NEXT_UNIT && unit + 1 < UNITS.size()) {
    bytes /= 1000;
    ++unit;
  }
  std::array<char, 32> text{};
  if (unit == 0) {
    std::snprintf(text.data(), text.size(), "%.0f %s", bytes, UNITS[unit]);
  } else {
    std::snprintf(text.data(), text.size(), "%.1f %s", bytes, UNITS[unit]);
  }
  return text.data();
}

// The length of the UTF-8 sequence starting with `lead`; the text has been
// through line_field, so every sequence is whole.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

// The columns a character takes, counted high where it may be wide: one of
// three or four bytes (U+0800 on, where the wide scripts lie) takes two.
size_t character_columns(std::string_view text, size_t at) {
  return sequence_length(static_cast<unsigned char>(text[at])) <= 2 ? 1 : 2;
}

size_t columns_of(std::string_view text) {
  size_t columns = 0;
  for (size_t at = 0; at < text.size(); at += sequence_length(static_cast<unsigned char>(text[at]))) {
    columns += character_columns(text, at);
  }
  return columns;
}

// The end of the text that takes at most `columns` columns.
std::string_view last_columns(std::string_view text, size_t columns) {
  size_t start = text.size();
  size_t taken = 0;
  // Back over whole characters: a byte 10xxxxxx continues one.
  while (start > 0) {
    size_t begin = start - 1;
    while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    const size_t width = character_columns(text, begin);
    if (taken + width > columns) break;
    taken += width;
    start = begin;
  }
  return text.substr(start);
}

// The start of the text that takes at most `columns` columns.
std::string_view first_columns(std::string_view text, size_t columns) {
  size_t end = 0;
  size_t taken = 0;
  while (end < text.size()) {
    const size_t width = character_columns(text, end);
    if (taken + width > columns) break;
    taken += width;
    end += sequence_length(static_cast<unsigned char>(text[end]));
  }
  return text.substr(0, end);
}

std::string counted(uint64_t n, std::string_view one, std::string_view many) {
  return with_commas(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string progress_text(const ProgressCounts& counts, std::chrono::duration<double> elapsed, size_t width) {
  std::string text = counted(counts.files, "file", "files") + ", " + in_units(static_cast<double>(counts.bytes)) +
                     ", " + with_commas(counts.finds) + " found";
  if (elapsed.count() >= 1) {
    const double seconds = elapsed.count();
    text += ", " + with_commas(static_cast<uint64_t>(static_cast<double>(counts.files) / seconds)) + " files/s, " +
            in_units(static_cast<double>(counts.bytes) / seconds) + "/s";
  }
  const std::string item = line_field(counts.item);
  if (width == 0) return item.empty() ? text : text + ": " + item;
  const size_t fixed = columns_of(text);
  if (fixed > width) return std::string(first_columns(text, width));
  if (item.empty()) return text;
  const size_t room = width - fixed;
  const size_t item_columns = columns_of(item);
  if (item_columns + 2 <= room) return text + ": " + item;
  if (room < 2 + CUT_MARK.size() + 1) return text;
  return text + ": " + std::string(CUT_MARK) + std::string(last_columns(item, room - 2 - CUT_MARK.size()));
}

ProgressLine::ProgressLine(int fd, Form form, Clock clock)
    : fd_(fd), form_(form), clock_(std::move(clock)), started_(clock_()), shown_at_(started_) {}

ProgressLine::~ProgressLine() { finish(); }

bool ProgressLine::due() const {
  if (finished_) return false;
  if (form_ == Form::live) return !ever_shown_ || clock_() - shown_at_ >= LIVE_PERIOD;
  return clock_() - shown_at_ >= LINES_PERIOD;
}

void ProgressLine::show(const ProgressCounts& counts) {
  if (finished_) return;
  const auto now = clock_();
  ever_shown_ = true;
  shown_at_ = now;
  const std::chrono::duration<double> elapsed = now - started_;
  if (form_ == Form::lines) {
    put("retroscan: " + progress_text(counts, elapsed, 0) + "\n");
    return;
  }
  const size_t across = columns();
  text_ = progress_text(counts, elapsed, across > 1 ? across - 1 : 1);
  drawn_ = false;
  draw();
}

void ProgressLine::say(std::string_view line) {
  const bool was_drawn = drawn_;
  erase();
  put(line);
  if (was_drawn) draw();
}

void ProgressLine::hold() {
  erase();
  held_ = true;
}

void ProgressLine::release() {
  held_ = false;
  draw();
}

void ProgressLine::finish() {
  erase();
  finished_ = true;
}

void ProgressLine::erase() {
  if (!drawn_) return;
  put("\r" + std::string(ERASE_TO_END));
  drawn_ = false;
}

// Over the line drawn before, if any: the carriage return and the erase
// leave nothing of it.
void ProgressLine::draw() {
  if (drawn_ || held_ || finished_ || form_ != Form::live || !ever_shown_) return;
  put("\r" + text_ + std::string(ERASE_TO_END));
  drawn_ = true;
}

// What cannot be told on standard error (it has gone) is not told; the run
// goes on.
void ProgressLine::put(std::string_view bytes) {
  (void)write_all(fd_, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

size_t ProgressLine::columns() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return COLUMNS_UNKNOWN;
  return size.ws_col;
}

}  // namespace rs
