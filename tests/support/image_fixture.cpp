#include "support/image_fixture.h"

#include <cstdio>

#include "platform/fat/disk_mount.h"

namespace rs::test {

ImageTest::ImageTest() {
  machine->dos.set_critical_error_handler([this](uint8_t code) { critical_errors.push_back(code); });
  machine->dos.set_clock([] { return IMAGE_TEST_DATE; });
  machine->dos.set_time_clock([] { return IMAGE_TEST_TIME; });
}

std::shared_ptr<MemoryStore> ImageTest::mount(char letter, std::vector<uint8_t> disk, bool writable) {
  auto store = std::make_shared<MemoryStore>(std::move(disk), writable);
  std::string note;
  EXPECT_TRUE(mount_disk_store(*machine, letter, store, note)) << note;
  EXPECT_EQ(note, "");
  return store;
}

std::vector<DirEntry> ImageTest::dos_listing(const std::string& directory_pattern) {
  std::vector<DirEntry> entries;
  FindRecord record;
  machine->dos.set_dta(&record);
  for (DosError e = machine->dos.find_first(directory_pattern, 0xFF); e == DosError::none;
       e = machine->dos.find_next()) {
    const auto word = [&](size_t at) { return static_cast<uint16_t>(record.bytes[at] | (record.bytes[at + 1] << 8)); };
    entries.push_back({record.name(), record.attribute(), record.size(), word(FindRecord::TIME),
                       word(FindRecord::DATE), {}});
  }
  return entries;
}

std::vector<uint8_t> ImageTest::dos_content(const std::string& path, DosError& error) {
  std::vector<uint8_t> content;
  uint16_t handle = 0;
  error = machine->dos.open(path, OpenMode::read, handle);
  if (error != DosError::none) return content;
  std::vector<uint8_t> block(16384);
  while (true) {
    size_t count = 0;
    error = machine->dos.read(handle, block, count);
    content.insert(content.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count));
    if (error != DosError::none || count < block.size()) break;
  }
  const DosError closed = machine->dos.close(handle);
  if (error == DosError::none) error = closed;
  return content;
}

std::vector<uint8_t> ImageTest::dos_content(const std::string& path) {
  DosError error;
  auto content = dos_content(path, error);
  EXPECT_EQ(error, DosError::none) << path;
  return content;
}

DosError ImageTest::dos_write(const std::string& path, OpenMode mode, const std::vector<uint8_t>& bytes,
                              size_t& written, bool abandon, size_t piece) {
  written = 0;
  uint16_t handle = 0;
  if (const DosError e = machine->dos.open(path, mode, handle); e != DosError::none) return e;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const std::span<const uint8_t> part(bytes.data() + at, std::min(piece, bytes.size() - at));
    size_t count = 0;
    if (const DosError e = machine->dos.write(handle, part, count); e != DosError::none) {
      machine->dos.abandon(handle);
      return e;
    }
    written += count;
    if (count < part.size()) break;
  }
  if (abandon) {
    machine->dos.abandon(handle);
    return DosError::none;
  }
  return machine->dos.close(handle);
}

DosError ImageTest::dos_write(const std::string& path, OpenMode mode, const std::vector<uint8_t>& bytes) {
  size_t written = 0;
  const DosError e = dos_write(path, mode, bytes, written);
  if (e == DosError::none) {
    EXPECT_EQ(written, bytes.size()) << path;
  }
  return e;
}

std::string dos_stamp(uint16_t date, uint16_t time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                time >> 11, (time >> 5) & 63);
  return text;
}

}  // namespace rs::test
