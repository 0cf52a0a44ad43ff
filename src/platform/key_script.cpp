/*
 * Turns a script text into key words and plays them back as a KeySource. The parser walks the text
 * once, taking a brace form or one UTF-8 character at each step, and stops at the first error.
 * ScriptKeys queues the result and wait_key takes from the front; once the queue is empty it
 * either ends the run or answers with Esc, within limits counted per question and in a row. Keys
 * added later clear those counts when the first of them is read.
 */
#include "platform/key_script.h"

#include <array>
#include <string>
#include <utility>

#include "platform/cp437.h"
#include "platform/dos_exit.h"

namespace rs {

namespace {

struct NamedKey {
  std::string_view name;
  uint16_t key;
};

constexpr std::array<NamedKey, 19> NAMED_KEYS = {{
    {"ENTER", KEY_ENTER}, {"ESC", KEY_ESC},     {"BS", KEY_BACKSPACE}, {"TAB", KEY_TAB},
    {"UP", KEY_UP},       {"DOWN", KEY_DOWN},   {"LEFT", KEY_LEFT},    {"RIGHT", KEY_RIGHT},
    {"F1", 0x3B00},       {"F2", 0x3C00},       {"F3", 0x3D00},        {"F4", 0x3E00},
    {"F5", 0x3F00},       {"F6", 0x4000},       {"F7", 0x4100},        {"F8", 0x4200},
    {"F9", 0x4300},       {"F10", 0x4400},      {"CTRL-C", KEY_CTRL_C},
}};

constexpr int ESCAPES_BEFORE_GIVING_UP = 1000;
constexpr int ESCAPES_FOR_ONE_QUESTION = 3;

// Decodes one UTF-8 character at text[i]; returns its length, or 0 if malformed.
size_t decode_utf8(std::string_view text, size_t i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  size_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  // The lead byte keeps the bits below its length mark: for C3 A9 the length is 2, C3h & 1Fh gives
  // 3, and the next byte makes it (3 << 6) | 29h = E9h.
  char32_t value = length == 1 ? b0 : b0 & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  out = value;
  return length;
}

}  // namespace

KeyScriptResult parse_key_script(std::string_view script) {
  KeyScriptResult result;
  size_t i = 0;
  while (i < script.size()) {
    if (script[i] == '{') {
      if (i + 1 < script.size() && script[i + 1] == '{') {
        result.keys.push_back({'{', false});
        i += 2;
        continue;
      }
      const size_t close = script.find('}', i);
      if (close == std::string_view::npos) {
        result.error = "unclosed '{' in key script";
        return result;
      }
      const std::string_view name = script.substr(i + 1, close - i - 1);
      if (name == "PAUSE") {
        result.keys.push_back({' ', true});
      } else {
        bool known = false;
        for (const auto& named : NAMED_KEYS) {
          if (named.name == name) {
            result.keys.push_back({named.key, false});
            known = true;
            break;
          }
        }
        if (!known) {
          result.error = "unknown key {" + std::string(name) + "} in key script";
          return result;
        }
      }
      i = close + 1;
      continue;
    }
    char32_t code_point = 0;
    const size_t length = decode_utf8(script, i, code_point);
    if (length == 0) {
      result.error = "key script is not valid UTF-8";
      return result;
    }
    const auto character = unicode_to_cp437(code_point);
    // A zero character is refused as well: Keyboard::read_key would take a low byte of 0 for an
    // extended key and hand out a scan code next.
    if (!character || *character == 0) {
      result.error = "key script holds a character that code page 437 does not have";
      return result;
    }
    result.keys.push_back({*character, false});
    i += length;
  }
  return result;
}

ScriptKeys::ScriptKeys(std::vector<ScriptKey> keys, WhenExhausted when_exhausted)
    : when_exhausted_(when_exhausted) {
  add(std::move(keys));
}

void ScriptKeys::add(std::vector<ScriptKey> keys) {
  for (auto& key : keys) keys_.push_back(key);
}

std::string ScriptKeys::add_script(std::string_view script) {
  auto parsed = parse_key_script(script);
  // A script with an error adds nothing, not even the keys parsed before the error.
  if (parsed.error.empty()) add(std::move(parsed.keys));
  return parsed.error;
}

uint16_t ScriptKeys::wait_key() {
  if (!keys_.empty()) {
    const uint16_t key = keys_.front().key;
    keys_.pop_front();
    ++keys_read_;
    escapes_given_ = 0;
    escapes_for_.clear();
    return key;
  }
  if (when_exhausted_ == WhenExhausted::exit) {
    give_up(question_.empty() ? ": the program was still waiting for keys" : ": the program was asking " + question_);
  }
  // The count goes up before the test, so a question gets three Esc keys and its fourth wait ends
  // the run. Unlike escapes_given_, this count is not reset by polled.
  if (!question_.empty() && ++escapes_for_[question_] > ESCAPES_FOR_ONE_QUESTION) {
    give_up(", and Esc cannot answer " + question_ + ": the run ends after " +
            std::to_string(ESCAPES_FOR_ONE_QUESTION) + " Esc keys");
  }
  // Catches loops that the count above misses: waits without a question, or with questions that
  // keep changing.
  if (escapes_given_ == ESCAPES_BEFORE_GIVING_UP) give_up(": the program was still waiting for keys");
  ++escapes_given_;
  return KEY_ESC;
}

void ScriptKeys::give_up(const std::string& reason) const { dos_exit(2, "the key script ran out" + reason); }

uint16_t ScriptKeys::peek_key() {
  // A key not marked typed_ahead stays hidden from a poll, which sees 0, yet wait_key still takes
  // it.
  if (!keys_.empty() && keys_.front().typed_ahead) return keys_.front().key;
  return 0;
}

}  // namespace rs
