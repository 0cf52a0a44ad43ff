#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "doubles/passing_drive.h"
#include "platform/dos_types.h"

namespace rs::test {

// A drive that passes every call to another one and runs a test's hook at
// the write-back: just before a replacement is opened, and just before an
// opened replacement is closed (where it takes the old file's place). So a
// test makes another program act at exactly that moment, without timing.
class HookedDrive : public PassingDrive {
 public:
  using Hook = std::function<void(const DosPath& path)>;

  HookedDrive(std::unique_ptr<DosDrive> drive, Hook before_replace, Hook before_close = {})
      : PassingDrive(std::move(drive)),
        before_replace_(std::move(before_replace)),
        before_close_(std::move(before_close)) {}

  DosError open(const DosPath& path, OpenMode mode, std::unique_ptr<DosFile>& file) override {
    if (mode != OpenMode::replace) return PassingDrive::open(path, mode, file);
    if (before_replace_) before_replace_(path);
    std::unique_ptr<DosFile> inner;
    const DosError error = PassingDrive::open(path, mode, inner);
    if (error == DosError::none) file = std::make_unique<HookedFile>(std::move(inner), path, before_close_);
    return error;
  }

 private:
  class HookedFile : public DosFile {
   public:
    HookedFile(std::unique_ptr<DosFile> file, DosPath path, const Hook& before_close)
        : file_(std::move(file)), path_(std::move(path)), before_close_(before_close) {}
    DosError read(std::span<uint8_t> into, size_t& count) override { return file_->read(into, count); }
    DosError write(std::span<const uint8_t> from, size_t& count) override { return file_->write(from, count); }
    DosError close() override {
      if (before_close_) before_close_(path_);
      return file_->close();
    }
    void abandon() override { file_->abandon(); }
    bool leaves_other_names() const override { return file_->leaves_other_names(); }
    void keep_old_dates() override { file_->keep_old_dates(); }

   private:
    std::unique_ptr<DosFile> file_;
    DosPath path_;
    const Hook& before_close_;
  };

  Hook before_replace_;
  Hook before_close_;
};

}  // namespace rs::test
