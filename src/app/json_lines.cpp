#include "app/json_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "host/output_file.h"

namespace rs {

namespace {

using json = nlohmann::ordered_json;

constexpr std::string_view EXACT_BYTES_SUFFIX = "_base64";
constexpr char BASE64_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing past
// U+10FFFF.
bool is_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    constexpr uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < SMALLEST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string base64(std::string_view bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
    }
    for (size_t k = 0; k < 4; ++k) text += k <= n ? BASE64_DIGITS[(group >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return text;
}

bool holds_bytes_not_utf8(const json& value) {
  if (value.is_string()) return !is_utf8(value.get_ref<const std::string&>());
  if (!value.is_structured()) return false;
  return std::any_of(value.begin(), value.end(), [](const json& part) { return holds_bytes_not_utf8(part); });
}

// A text that is not UTF-8 (a host name is bytes) keeps its key, with each
// bad byte as U+FFFD; right after it the same key with "_base64" holds its
// exact bytes. Beside an array of texts with such a text stands an array of
// the same length: the bytes of each such text, null for the others.
json with_exact_bytes(const json& value) {
  if (value.is_array()) {
    json copy = json::array();
    for (const json& part : value) copy.push_back(with_exact_bytes(part));
    return copy;
  }
  if (!value.is_object()) return value;
  json copy = json::object();
  for (const auto& [key, part] : value.items()) {
    copy[key] = with_exact_bytes(part);
    const std::string exact_key = key + std::string(EXACT_BYTES_SUFFIX);
    if (part.is_string() && holds_bytes_not_utf8(part)) {
      copy[exact_key] = base64(part.get_ref<const std::string&>());
    } else if (part.is_array() && std::any_of(part.begin(), part.end(), [](const json& text) {
                 return text.is_string() && holds_bytes_not_utf8(text);
               })) {
      json exact = json::array();
      for (const json& text : part) {
        exact.push_back(text.is_string() && holds_bytes_not_utf8(text) ? json(base64(text.get_ref<const std::string&>()))
                                                                      : json(nullptr));
      }
      copy[exact_key] = std::move(exact);
    }
  }
  return copy;
}

// U+0080 to U+009F as \u escapes, so that no terminal showing the records
// takes one for a control. In the UTF-8 the library writes, C2h followed by
// 80h to 9Fh is such a character and nothing else.
void escape_c1(std::string& line) {
  constexpr char HEX[] = "0123456789abcdef";
  std::string escaped;
  for (size_t i = 0; i < line.size(); ++i) {
    const auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
    if (static_cast<unsigned char>(line[i]) == 0xC2 && next >= 0x80 && next <= 0x9F) {
      escaped += "\\u00";
      escaped += HEX[next >> 4];
      escaped += HEX[next & 0x0F];
      ++i;
    } else {
      escaped += line[i];
    }
  }
  line = std::move(escaped);
}

}  // namespace

std::unique_ptr<JsonLines> JsonLines::open(const std::string& target, bool hold_standard_output,
                                           std::string& error) {
  if (target == "-") {
    return std::unique_ptr<JsonLines>(new JsonLines(STDOUT_FILENO, false, hold_standard_output, "standard output"));
  }
  std::string why;
  UniqueFd fd = open_output(target, {true, false, nullptr}, why);
  if (!fd) {
    error = "--json " + target + ": the file cannot be made: " + why;
    return nullptr;
  }
  return std::unique_ptr<JsonLines>(new JsonLines(fd.release(), true, false, target));
}

JsonLines::JsonLines(int fd, bool owned, bool hold, std::string name)
    : fd_(fd), owned_(owned), hold_(hold), name_(std::move(name)) {}

JsonLines::~JsonLines() {
  // Standard output is not owned and stays open.
  if (owned_) ::close(fd_);
}

void JsonLines::write(const nlohmann::ordered_json& record) {
  const auto as_text = [](const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); };
  std::string line = holds_bytes_not_utf8(record) ? as_text(with_exact_bytes(record)) : as_text(record);
  escape_c1(line);
  line += '\n';
  if (hold_) {
    held_ += line;
  } else {
    put(line);
  }
}

void JsonLines::put(const std::string& line) {
  std::string_view rest = line;
  while (!rest.empty() && failure_.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reader_gone_ = n < 0 && errno == EPIPE;
      failure_ = "the JSON records could not be written to " + name_ + ": " + std::strerror(errno);
      return;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

std::string JsonLines::finish() {
  // Records written after this go straight out.
  hold_ = false;
  if (!held_.empty()) put(held_);
  held_.clear();
  return failure_;
}

}  // namespace rs
