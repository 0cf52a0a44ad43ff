#include "app/listed_turns.h"

#include "app/exclusions.h"
#include "app/host_path_word.h"
#include "app/path_list.h"
#include "app/run_findings.h"
#include "platform/key_script.h"
#include "platform/pc.h"

namespace rs {

namespace {

std::array<DosDrive*, 26> drives_of(const Pc& machine) {
  std::array<DosDrive*, 26> drives{};
  for (char letter = 'A'; letter <= 'Z'; ++letter) drives[letter - 'A'] = machine.dos.drive(letter);
  return drives;
}

// Text as a key script types it: a brace is written twice.
std::string typed(const std::string& text) {
  std::string script;
  for (const char c : text) {
    script += c;
    if (c == '{') script += c;
  }
  return script;
}

}  // namespace

ListedTurns::ListedTurns(Pc& machine, PathList& list, ScriptKeys& keys, std::vector<std::string> switches,
                         RunFindings& found, const Exclusions& exclusions)
    : machine_(machine),
      list_(list),
      keys_(keys),
      switches_(std::move(switches)),
      found_(found),
      exclusions_(exclusions) {}

bool ListedTurns::next_word(std::string& word) {
  for (std::string path; list_.next(path);) {
    if (exclusions_.excludes_host_path(path)) continue;
    const auto before = drives_of(machine_);
    std::string error;
    if (!mount_listed_path(machine_, path, word, error)) {
      found_.listed_path_refused(path, error);
      continue;
    }
    give_back_letters(word[0]);
    const auto after = drives_of(machine_);
    for (size_t i = 0; i < after.size(); ++i) {
      if (after[i] && after[i] != before[i]) letters_.push_back(static_cast<char>('A' + i));
    }
    return true;
  }
  give_back_letters(0);
  return false;
}

void ListedTurns::give_back_letters(char kept) {
  std::vector<char> still;
  for (const char letter : letters_) {
    if (letter == kept) {
      still.push_back(letter);
    } else {
      machine_.dos.unmount(letter);
    }
  }
  letters_ = std::move(still);
}

void ListedTurns::prompt(bool asks_go_on) {
  std::string word;
  if (!next_word(word)) return;
  std::string line = word;
  for (const auto& switch_word : switches_) line += " " + switch_word;
  static_cast<void>(keys_.add_script((asks_go_on ? "{ENTER}" : "") + typed(line) + "{ENTER}"));
}

}  // namespace rs
