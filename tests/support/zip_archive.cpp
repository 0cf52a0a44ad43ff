#include "support/zip_archive.h"

#include "support/test_bytes.h"

namespace rs::test {

namespace {

constexpr uint32_t LOCAL_HEADER = 0x04034B50;
constexpr uint32_t CENTRAL_HEADER = 0x02014B50;
constexpr uint32_t DIRECTORY_END = 0x06054B50;
constexpr uint16_t NOON = 0x6000;  // 12:00:00 as DOS keeps it

// What the local header and the central directory's entry both hold.
void put_common(std::vector<uint8_t>& out, const ZipEntry& entry) {
  put_le(out, entry.version, 2);
  put_le(out, entry.flags, 2);
  put_le(out, entry.method, 2);
  put_le(out, NOON, 2);
  put_le(out, entry.date, 2);
  put_le(out, entry.crc, 4);
  put_le(out, entry.data.size(), 4);
  put_le(out, entry.size, 4);
  put_le(out, entry.name.size(), 2);
  put_le(out, 0, 2);  // no extra field
}

}  // namespace

std::vector<uint8_t> zip_archive(const std::vector<ZipEntry>& entries) {
  std::vector<uint8_t> zip;
  std::vector<uint8_t> directory;
  for (const ZipEntry& entry : entries) {
    const uint64_t offset = zip.size();
    put_le(zip, LOCAL_HEADER, 4);
    put_common(zip, entry);
    zip.insert(zip.end(), entry.name.begin(), entry.name.end());
    zip.insert(zip.end(), entry.data.begin(), entry.data.end());
    put_le(directory, CENTRAL_HEADER, 4);
    put_le(directory, entry.version, 2);  // made on DOS
    put_common(directory, entry);
    put_le(directory, 0, 2);  // no comment
    put_le(directory, 0, 2);  // disk 0
    put_le(directory, 0, 2);  // internal attributes
    put_le(directory, entry.attributes, 4);
    put_le(directory, offset, 4);
    directory.insert(directory.end(), entry.name.begin(), entry.name.end());
  }
  const uint64_t directory_at = zip.size();
  zip.insert(zip.end(), directory.begin(), directory.end());
  put_le(zip, DIRECTORY_END, 4);
  put_le(zip, 0, 4);  // disk 0, the directory on disk 0
  put_le(zip, entries.size(), 2);
  put_le(zip, entries.size(), 2);
  put_le(zip, directory.size(), 4);
  put_le(zip, directory_at, 4);
  put_le(zip, 0, 2);  // no comment
  return zip;
}

}  // namespace rs::test
