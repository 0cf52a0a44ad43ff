#include "app/batch_lines.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/whole_transfer.h"

namespace rs {

namespace {

constexpr char HEX[] = "0123456789ABCDEF";

void put_hex(std::string& out, uint8_t byte) {
  out += "\\x";
  out += HEX[byte >> 4];
  out += HEX[byte & 0x0F];
}

// The length of the UTF-8 sequence that starts at `at`, as RFC 3629 has it
// (no overlong forms, no surrogates, nothing past U+10FFFF); 0 for a byte
// that starts none.
size_t utf8_length(std::string_view text, size_t at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  if (lead < 0x80) return 1;
  const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  uint32_t code = lead & (0x7Fu >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3Fu);
  }
  constexpr uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < SMALLEST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool c1_control(std::string_view text, size_t at, size_t length) {
  return length == 2 && static_cast<uint8_t>(text[at]) == 0xC2 && static_cast<uint8_t>(text[at + 1]) <= 0x9F;
}

}  // namespace

std::string line_field(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<uint8_t>(text[at]);
    const size_t length = utf8_length(text, at);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F || length == 0) {
      put_hex(out, byte);
    } else if (c1_control(text, at, length)) {
      put_hex(out, byte);
      put_hex(out, static_cast<uint8_t>(text[at + 1]));
    } else {
      out.append(text.substr(at, length));
    }
    at += length == 0 ? 1 : length;
  }
  return out;
}

BatchLines::BatchLines(int fd) : fd_(fd) {}

void BatchLines::write(const std::vector<std::string>& fields) {
  if (!failure_.empty()) return;
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += line_field(fields[i]);
  }
  line += '\n';
  if (write_all(fd_, {reinterpret_cast<const uint8_t*>(line.data()), line.size()})) return;
  reader_gone_ = errno == EPIPE;
  failure_ = std::string("the batch lines could not be written to standard output: ") + std::strerror(errno);
}

}  // namespace rs
