#pragma once

#include <array>
#include <string>
#include <vector>

namespace rs {

class Exclusions;
class Pc;
class PathList;
class RunFindings;
class ScriptKeys;

// A run over the paths of a list (--files-from): each path has a turn of its
// own, typed at the prompt with the switches of the command line when the
// turn before is over. A path is mounted when its turn comes and its drive
// letter given back when the next one's does, so that a list of any length
// takes one or two letters and the DOS walk stays as it is.
class ListedTurns {
 public:
  ListedTurns(Pc& machine, PathList& list, ScriptKeys& keys, std::vector<std::string> switches, RunFindings& found,
              const Exclusions& exclusions);

  // The DOS word of the next path of the list, mounted; false when the list
  // is over. A path that cannot be mounted is told and passed over, and so
  // is one that --exclude names, untold.
  bool next_word(std::string& word);
  // At the prompt: the keys of the next path's command line, typed ahead;
  // nothing when the list is over, so that the batch run's Esc quits.
  void prompt(bool asks_go_on);

 private:
  void give_back_letters(char kept);

  Pc& machine_;
  PathList& list_;
  ScriptKeys& keys_;
  std::vector<std::string> switches_;
  RunFindings& found_;
  const Exclusions& exclusions_;
  std::vector<char> letters_;  // mounted for the path of the turn now
};

}  // namespace rs
