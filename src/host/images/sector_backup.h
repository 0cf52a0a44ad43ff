#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/dos_types.h"
#include "platform/services/sector_keeper.h"

namespace rs {

// A copy of a sector of the image named `image_name` as a new file in the
// open folder `folder`, named as SectorBackupFiles names them, with the
// image's access; false when it could not be made whole.
[[nodiscard]] bool keep_sector_copy(int folder, const std::string& image_name,
                                    std::span<const uint8_t, SECTOR_BYTES> sector, const HostFileAccess& access);

// Copies of an image's sectors as files of their own: FOLDER/NAME.boot-N.bak,
// NAME the image's file name and N the lowest number no file has yet, so no
// copy ever takes the place of another. The folder is the image's own, or
// one the user names for copies.
class SectorBackupFiles : public SectorKeeper {
 public:
  SectorBackupFiles(std::filesystem::path folder, std::string image_name)
      : folder_(std::move(folder)), image_name_(std::move(image_name)) {}

  // Copies beside the image at `image_path`.
  static std::shared_ptr<SectorBackupFiles> beside(const std::string& image_path);

  [[nodiscard]] bool keep(std::span<const uint8_t, SECTOR_BYTES> sector) override;

 private:
  std::filesystem::path folder_;
  std::string image_name_;
};

}  // namespace rs
