#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "doubles/memory_drive.h"

namespace rs::test {

// An in-memory drive that notes where each read of a file opened for reading
// starts, and whose reads fail from a given position on, as a disk whose
// later sectors cannot be read.
class ReadLogDrive : public MemoryDrive {
 public:
  std::vector<uint64_t> reads;
  std::optional<uint64_t> fail_from;

  DosError open(const DosPath& path, OpenMode mode, std::unique_ptr<DosFile>& file) override {
    const DosError error = MemoryDrive::open(path, mode, file);
    if (error == DosError::none && mode == OpenMode::read) file = std::make_unique<LoggedFile>(std::move(file), *this);
    return error;
  }

 private:
  class LoggedFile : public DosFile {
   public:
    LoggedFile(std::unique_ptr<DosFile> file, ReadLogDrive& drive) : file_(std::move(file)), drive_(drive) {}
    DosError read(std::span<uint8_t> into, size_t& count) override {
      count = 0;
      if (drive_.fail_from && position_ >= *drive_.fail_from) return DosError::read_fault;
      drive_.reads.push_back(position_);
      const DosError error = file_->read(into, count);
      position_ += count;
      return error;
    }
    DosError write(std::span<const uint8_t> from, size_t& count) override { return file_->write(from, count); }
    DosError seek(SeekOrigin origin, int64_t offset, uint64_t& position) override {
      const DosError error = file_->seek(origin, offset, position);
      if (error == DosError::none) position_ = position;
      return error;
    }
    DosError close() override { return file_->close(); }
    void abandon() override { file_->abandon(); }

   private:
    std::unique_ptr<DosFile> file_;
    ReadLogDrive& drive_;
    uint64_t position_ = 0;
  };
};

}  // namespace rs::test
