#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_types.h"

namespace rs {

// A drive that passes every call to another one: the ground of the tests'
// drives that act at one call and leave the others as they are.
class PassingDrive : public DosDrive {
 public:
  explicit PassingDrive(std::unique_ptr<DosDrive> drive) : drive_(std::move(drive)) {}

  DosError allocation(DriveAllocation& answer) override { return drive_->allocation(answer); }
  DosError list(const DosPath& directory, std::vector<DirEntry>& entries) override {
    return drive_->list(directory, entries);
  }
  DosError get_attributes(const DosPath& path, uint8_t& attributes) override {
    return drive_->get_attributes(path, attributes);
  }
  DosError set_attributes(const DosPath& path, uint8_t attributes) override {
    return drive_->set_attributes(path, attributes);
  }
  DosError open(const DosPath& path, OpenMode mode, std::unique_ptr<DosFile>& file) override {
    return drive_->open(path, mode, file);
  }
  std::optional<HostPlace> host_place(const DosPath& path) override { return drive_->host_place(path); }
  DosError read_original(const DosPath& path, FileOriginal& original) override {
    return drive_->read_original(path, original);
  }
  std::shared_ptr<SectorStore> file_store(const DosPath& path, bool writable) override {
    return drive_->file_store(path, writable);
  }
  std::vector<std::string> own_names(const DosPath& path) override { return drive_->own_names(path); }

 private:
  std::unique_ptr<DosDrive> drive_;
};

}  // namespace rs
