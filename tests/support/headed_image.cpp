#include "support/headed_image.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace rs::test {

namespace {

constexpr std::string_view MARK = "HEADED DISK";
constexpr uint64_t HEADER_BYTES = 512;

bool headed(const SectorStore& file) {
  std::array<uint8_t, MARK.size()> mark{};
  return file.size() >= HEADER_BYTES && file.read(0, mark) && std::equal(mark.begin(), mark.end(), MARK.begin());
}

std::shared_ptr<SectorStore> after_header(const DiskImageFile& file, std::string&) {
  return std::make_shared<StoreWindow>(file.bytes, HEADER_BYTES, UINT64_MAX);
}

}  // namespace

std::vector<uint8_t> headed_image(const std::vector<uint8_t>& disk) {
  std::vector<uint8_t> image(HEADER_BYTES + disk.size());
  std::copy(MARK.begin(), MARK.end(), image.begin());
  std::copy(disk.begin(), disk.end(), image.begin() + HEADER_BYTES);
  return image;
}

DiskImageDecoders decoders_with_headed_form() {
  static const std::vector<DiskImageDecoder> decoders = [] {
    std::vector<DiskImageDecoder> list = {{"headed disk", headed, after_header, false}};
    const DiskImageDecoders program = disk_image_decoders();
    list.insert(list.end(), program.begin(), program.end());
    return list;
  }();
  return decoders;
}

}  // namespace rs::test
