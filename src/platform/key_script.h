#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace rs {

struct ScriptKey {
  uint16_t key = 0;          // BIOS key word
  bool typed_ahead = false;  // {PAUSE}: already waiting when the program polls
};

struct KeyScriptResult {
  std::vector<ScriptKey> keys;
  std::string error;  // empty when the script was understood
};

// Parses the key script syntax: characters as typed (UTF-8, each one a
// code-page-437 character), {ENTER} {ESC} {BS} {TAB} {UP} {DOWN} {LEFT}
// {RIGHT} {F1}..{F10} {CTRL-C} {PAUSE}, and {{ for a literal brace.
KeyScriptResult parse_key_script(std::string_view script);

// Keys typed from a script, one at a time as the program asks for them.
class ScriptKeys : public KeySource {
 public:
  enum class WhenExhausted {
    exit,  // the run ends with status 2
    // Esc for every further key. A question that Esc has answered a few times
    // would be asked for ever: the run ends with status 2, and so it does
    // after 1000 Esc keys in a row whatever was asked, unless the program
    // went on between them (it polled the keyboard, as the walk does).
    escape_forever
  };

  explicit ScriptKeys(std::vector<ScriptKey> keys = {}, WhenExhausted when_exhausted = WhenExhausted::exit);

  void add(std::vector<ScriptKey> keys);
  // Adds the keys of a script; returns the parse error, or an empty text.
  std::string add_script(std::string_view script);
  bool exhausted() const { return keys_.empty(); }
  size_t keys_read() const { return keys_read_; }

  uint16_t wait_key() override;
  uint16_t peek_key() override;
  void asking(std::string_view question) override { question_ = question; }
  void polled() override { escapes_given_ = 0; }

 private:
  [[noreturn]] void give_up(const std::string& reason) const;

  std::deque<ScriptKey> keys_;
  WhenExhausted when_exhausted_;
  size_t keys_read_ = 0;
  int escapes_given_ = 0;
  std::string question_;
  std::map<std::string, int> escapes_for_;  // since the script ran out, by question
};

}  // namespace rs
