#include "host/images/disk_image_decoders.h"

#include <array>

namespace rs {

namespace {

bool any_file(const SectorStore&) { return true; }

std::shared_ptr<SectorStore> as_stored(std::shared_ptr<SectorStore> file, std::string&) { return file; }

constexpr std::array<DiskImageDecoder, 1> DECODERS = {{
    {"raw sectors", any_file, as_stored, true},
}};

// A decoded disk, read only: the program never writes an image in a form
// other than raw sectors, whatever the decoder's store would allow.
class DecodedDisk : public SectorStore {
 public:
  explicit DecodedDisk(std::shared_ptr<SectorStore> sectors) : sectors_(std::move(sectors)) {}

  uint64_t size() const override { return sectors_->size(); }
  bool writable() const override { return false; }
  bool read(uint64_t offset, std::span<uint8_t> into) const override { return sectors_->read(offset, into); }
  bool write(uint64_t, std::span<const uint8_t>) override { return false; }
  DosError refusal() const override { return DosError::inside_decoded_image; }

 private:
  std::shared_ptr<SectorStore> sectors_;
};

}  // namespace

DiskImageDecoders disk_image_decoders() { return DECODERS; }

const DiskImageDecoder* disk_image_decoder(const SectorStore& file, DiskImageDecoders decoders) {
  for (const DiskImageDecoder& decoder : decoders) {
    if (decoder.recognises(file)) return &decoder;
  }
  return nullptr;
}

DecodedImage decode_disk_image(std::shared_ptr<SectorStore> file, const DiskImageDecoder& decoder) {
  DecodedImage image;
  image.decoder = &decoder;
  image.disk = decoder.decode(std::move(file), image.error);
  if (!image.disk && image.error.empty()) image.error = "it cannot be read as " + std::string(decoder.name);
  if (image.disk && !decoder.sectors_as_stored) image.disk = std::make_shared<DecodedDisk>(std::move(image.disk));
  return image;
}

DecodedImage decode_disk_image(std::shared_ptr<SectorStore> file, DiskImageDecoders decoders) {
  const DiskImageDecoder* decoder = disk_image_decoder(*file, decoders);
  if (!decoder) {
    DecodedImage image;
    image.error = "it is in no form of disk image the program reads";
    return image;
  }
  return decode_disk_image(std::move(file), *decoder);
}

}  // namespace rs
