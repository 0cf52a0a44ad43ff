#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/services/original_keeper.h"

namespace rs {

// Keeps its copies in memory, for tests; it can be made to refuse them.
class MemoryOriginalKeeper : public OriginalKeeper {
 public:
  struct KeptFile {
    std::optional<HostPlace> place;
    DosPath names;
    FileOriginal original;
  };

  bool keep_file(const std::optional<HostPlace>& place, const DosPath& names, const FileOriginal& original,
                 std::string& kept_at, std::string& why) override;
  bool keep_sector(const std::string& image, std::span<const uint8_t, SECTOR_BYTES> sector) override;

  void set_refused(bool on) { refused_ = on; }
  const std::vector<KeptFile>& files() const { return files_; }
  const std::vector<std::array<uint8_t, SECTOR_BYTES>>& sectors() const { return sectors_; }

 private:
  bool refused_ = false;
  std::vector<KeptFile> files_;
  std::vector<std::array<uint8_t, SECTOR_BYTES>> sectors_;
};

}  // namespace rs
