#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace rs::report_tool {

// The artifacts of a SARIF run, each known once by its parent and its URI,
// kept as a keyed hash of the two and the artifact's index: twelve bytes a
// slot, whatever the URI, so that a run of a million artifacts needs a few
// tens of megabytes. The key is drawn at random for each index, so that no
// names in an archive can be chosen to make two artifacts one.
class ArtifactIndex {
 public:
  ArtifactIndex();

  // The index of the artifact, or `next` (which it then has) when it is new.
  uint32_t find_or_add(int64_t parent, std::string_view uri, uint32_t next, bool& added);
  void clear();

 private:
  uint64_t hash(int64_t parent, std::string_view uri) const;
  void grow();

  uint64_t key_[2] = {0, 0};
  std::vector<uint64_t> hashes_;
  std::vector<uint32_t> indices_;  // the artifact's index plus one; 0 for a free slot
  size_t used_ = 0;
};

}  // namespace rs::report_tool
