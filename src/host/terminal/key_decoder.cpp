#include "host/terminal/key_decoder.h"

#include <array>
#include <charconv>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace rs {

namespace {

constexpr char ESC = '\x1b';
constexpr size_t LONGEST_SEQUENCE = 32;  // no terminal sends longer ones: these were typed
constexpr int LONGEST_ESCAPE_DELAY_MS = 10000;

constexpr uint16_t KEY_INSERT = 0x5200;
constexpr uint16_t KEY_DELETE = 0x5300;
constexpr uint16_t KEY_SHIFT_TAB = 0x0F00;

constexpr uint16_t function_key(int n) { return static_cast<uint16_t>(KEY_F1 + ((n - 1) << 8)); }

struct FinalKey {
  char final;
  uint16_t key;
};

// CSI (ESC [) and SS3 (ESC O) sequences that end in a letter.
constexpr std::array<FinalKey, 15> CSI_LETTER_KEYS = {{
    {'A', KEY_UP}, {'B', KEY_DOWN}, {'C', KEY_RIGHT}, {'D', KEY_LEFT},
    {'a', KEY_UP}, {'b', KEY_DOWN}, {'c', KEY_RIGHT}, {'d', KEY_LEFT},  // rxvt with Shift
    {'H', KEY_HOME}, {'F', KEY_END},
    {'P', function_key(1)}, {'Q', function_key(2)}, {'R', function_key(3)}, {'S', function_key(4)},
    {'Z', KEY_SHIFT_TAB},
}};

constexpr std::array<FinalKey, 15> SS3_KEYS = {{
    {'A', KEY_UP}, {'B', KEY_DOWN}, {'C', KEY_RIGHT}, {'D', KEY_LEFT},
    {'a', KEY_UP}, {'b', KEY_DOWN}, {'c', KEY_RIGHT}, {'d', KEY_LEFT},  // rxvt with Ctrl
    {'H', KEY_HOME}, {'F', KEY_END},
    {'P', function_key(1)}, {'Q', function_key(2)}, {'R', function_key(3)}, {'S', function_key(4)},
    {'M', KEY_ENTER},  // keypad Enter
}};

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
constexpr std::array<FinalKey, 5> LINUX_FUNCTION_KEYS = {{
    {'A', function_key(1)}, {'B', function_key(2)}, {'C', function_key(3)},
    {'D', function_key(4)}, {'E', function_key(5)},
}};

struct NumberedKey {
  int number;
  uint16_t key;
};

// ESC [ n ~ (rxvt also ends them in ^ $ @ for Ctrl, Shift and both).
constexpr std::array<NumberedKey, 18> CSI_NUMBERED_KEYS = {{
    {1, KEY_HOME}, {2, KEY_INSERT}, {3, KEY_DELETE}, {4, KEY_END},
    {5, KEY_PAGE_UP}, {6, KEY_PAGE_DOWN}, {7, KEY_HOME}, {8, KEY_END},
    {11, function_key(1)}, {12, function_key(2)}, {13, function_key(3)}, {14, function_key(4)},
    {15, function_key(5)}, {17, function_key(6)}, {18, function_key(7)}, {19, function_key(8)},
    {20, function_key(9)}, {21, function_key(10)},
}};

template <size_t N>
std::optional<uint16_t> find_final(const std::array<FinalKey, N>& table, char final) {
  for (const auto& row : table) {
    if (row.final == final) return row.key;
  }
  return std::nullopt;
}

// What the bytes at the front of the pending run mean.
struct Match {
  bool complete = true;  // false: more bytes are needed to tell
  size_t used = 0;       // bytes decided (complete only)
  std::optional<uint16_t> key;
};

constexpr Match need_more() { return {false, 0, std::nullopt}; }

bool is_parameter(char c) { return c >= 0x30 && c <= 0x3F; }
bool is_intermediate(char c) { return c >= 0x20 && c <= 0x2F && c != '$'; }
bool is_final(char c) { return (c >= 0x40 && c <= 0x7E) || c == '$'; }

std::optional<uint16_t> numbered_key(std::string_view parameters) {
  int number = 0;
  const auto end = parameters.data() + parameters.size();
  const auto [stop, error] = std::from_chars(parameters.data(), end, number);
  if (error != std::errc{} || (stop != end && *stop != ';')) return std::nullopt;
  for (const auto& row : CSI_NUMBERED_KEYS) {
    if (row.number == number) return row.key;
  }
  return std::nullopt;
}

std::optional<uint16_t> csi_key(std::string_view parameters, char final) {
  // "<", "=", ">" or "?" first marks a terminal's report, never a key.
  if (!parameters.empty() && parameters[0] >= '<') return std::nullopt;
  if (final == '~' || final == '^' || final == '$' || final == '@') return numbered_key(parameters);
  return find_final(CSI_LETTER_KEYS, final);
}

// p starts with ESC and a sequence introducer; the introducer is p[1].
Match match_sequence(std::string_view p) {
  const bool csi = p[1] == '[';
  if (p.size() == 2) return need_more();
  if (csi && p[2] == '[') {
    if (p.size() == 3) return need_more();
    return {true, 4, find_final(LINUX_FUNCTION_KEYS, p[3])};
  }
  size_t i = 2;
  while (i < p.size() && is_parameter(p[i])) ++i;
  const size_t parameters_end = i;
  while (csi && i < p.size() && is_intermediate(p[i])) ++i;
  if (i == p.size()) return need_more();
  // A byte that cannot be in a sequence ends it unread; the byte counts on its own.
  if (!is_final(p[i])) return {true, i, std::nullopt};
  const std::string_view parameters = p.substr(2, parameters_end - 2);
  return {true, i + 1, csi ? csi_key(parameters, p[i]) : find_final(SS3_KEYS, p[i])};
}

Match match_escape(std::string_view p) {
  if (p.size() == 1) return need_more();
  if (p[1] == '[' || p[1] == 'O') return match_sequence(p);
  return {true, 1, KEY_ESC};
}

std::optional<uint16_t> control_or_character(unsigned char b) {
  switch (b) {
    case '\r':
    case '\n':
      return KEY_ENTER;
    case 0x08:
    case 0x7F:
      return KEY_BACKSPACE;
    case '\t':
      return KEY_TAB;
    case 0x03:
      return KEY_CTRL_C;
    case 0x1A:
      return KEY_CTRL_Z;
    case 0x00:  // Ctrl-Space: no character the program could take
      return std::nullopt;
    default:
      return b;
  }
}

Match match_utf8(std::string_view p) {
  const auto lead = static_cast<unsigned char>(p[0]);
  const size_t length = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0) return {true, 1, std::nullopt};
  char32_t code_point = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (i == p.size()) return need_more();
    const auto b = static_cast<unsigned char>(p[i]);
    if ((b & 0xC0) != 0x80) return {true, i, std::nullopt};
    code_point = (code_point << 6) | (b & 0x3F);
  }
  const auto character = unicode_to_cp437(code_point);
  if (!character || *character == 0) return {true, length, std::nullopt};
  return {true, length, *character};
}

Match match(std::string_view p) {
  const auto b = static_cast<unsigned char>(p[0]);
  if (b == ESC) return match_escape(p);
  if (b < 0x80) return {true, 1, control_or_character(b)};
  return match_utf8(p);
}

}  // namespace

int escape_delay_from_environment() {
  const char* text = std::getenv("ESCDELAY");
  if (!text) return DEFAULT_ESCAPE_DELAY_MS;
  const std::string_view value(text);
  int delay = 0;
  const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), delay);
  if (error != std::errc{} || stop != value.data() + value.size() || delay < 0 ||
      delay > LONGEST_ESCAPE_DELAY_MS) {
    return DEFAULT_ESCAPE_DELAY_MS;
  }
  return delay;
}

void KeyDecoder::feed(std::string_view bytes, int64_t now_ms) {
  advance(now_ms);
  if (bytes.empty()) return;
  last_byte_ms_ = now_ms;
  for (const char byte : bytes) take_byte(byte);
}

void KeyDecoder::advance(int64_t now_ms) {
  if (!pending_.empty() && now_ms - last_byte_ms_ >= escape_delay_ms_) give_up_waiting();
}

std::optional<int64_t> KeyDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return last_byte_ms_ + escape_delay_ms_;
}

void KeyDecoder::take_byte(char byte) {
  pending_ += byte;
  settle();
}

void KeyDecoder::settle() {
  while (!pending_.empty()) {
    const Match m = match(pending_);
    if (!m.complete) {
      if (pending_.size() >= LONGEST_SEQUENCE) give_up_waiting();
      return;
    }
    pending_.erase(0, m.used);
    if (m.key) keys_.push_back(*m.key);
  }
}

void KeyDecoder::give_up_waiting() {
  const std::string waited = std::move(pending_);
  pending_.clear();
  if (waited.front() != ESC) return;  // a UTF-8 character cut short
  keys_.push_back(KEY_ESC);
  for (size_t i = 1; i < waited.size(); ++i) take_byte(waited[i]);
}

}  // namespace rs
