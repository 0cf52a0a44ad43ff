#include "host/images/disk_image_decoders.h"

#include <algorithm>
#include <array>
#include <vector>

#include "host/images/decoders/libdsk_floppy.h"
#include "host/images/decoders/qcow_image.h"
#include "host/images/decoders/raw_with_header.h"
#include "host/images/decoders/vdi_image.h"
#include "host/images/decoders/vhd_image.h"
#include "host/images/decoders/vmdk_image.h"
#include "host/images/image_file.h"
#include "host/unnamed_file.h"
#include "host/whole_transfer.h"
#include "platform/bios_disk.h"

namespace rs {

namespace {

constexpr size_t COPY_PIECE = size_t{1} << 20;
// How the decoders' reasons for a header or table that makes no sense begin.
constexpr std::string_view DAMAGED = "a damaged image";

bool any_file(const SectorStore&) { return true; }

std::shared_ptr<SectorStore> as_stored(const DiskImageFile& file, std::string&) { return file.bytes; }

// A form read through a library that opens files by name, or that looks for
// the files an image refers to beside it.
template <std::shared_ptr<SectorStore> (*open)(const std::shared_ptr<ImageSource>&, std::string&)>
std::shared_ptr<SectorStore> from_host_file(const DiskImageFile& file, std::string& error) {
  const auto source = file.host_file(error);
  return source ? open(source, error) : nullptr;
}

// A form read from the file's bytes alone.
template <std::shared_ptr<SectorStore> (*open)(const std::shared_ptr<SectorStore>&, std::string&)>
std::shared_ptr<SectorStore> from_bytes(const DiskImageFile& file, std::string& error) {
  return open(file.bytes, error);
}

template <FloppyForm form>
std::shared_ptr<SectorStore> floppy(const DiskImageFile& file, std::string& error) {
  return open_libdsk_floppy(*file.bytes, form, error);
}

constexpr std::array<DiskImageDecoder, 13> DECODERS = {{
    {"VHD", vhd_recognised, from_host_file<open_vhd_image>, false},
    {"VHDX", vhdx_recognised, from_host_file<open_vhd_image>, false},
    {"VMDK", vmdk_recognised, from_host_file<open_vmdk_image>, false},
    {"qcow", qcow_recognised, from_host_file<open_qcow_image>, false},
    {"VDI", vdi_recognised, from_bytes<open_vdi_image>, false},
    {"ImageDisk", imagedisk_recognised, floppy<FloppyForm::imagedisk>, false, true},
    {"Teledisk", teledisk_recognised, floppy<FloppyForm::teledisk>, false, true},
    {"CopyQM", copyqm_recognised, floppy<FloppyForm::copyqm>, false, true},
    {"ApriDisk", apridisk_recognised, floppy<FloppyForm::apridisk>, false, true},
    {"DiskDupe", diskdupe_recognised, from_bytes<open_diskdupe_image>, false, true},
    {"DiskCopy", diskcopy_recognised, from_bytes<open_diskcopy_image>, false, true},
    {"CFI", cfi_recognised, floppy<FloppyForm::cfi>, false, true},  // after the marked forms: it has no mark
    {"raw sectors", any_file, as_stored, true},
}};

// A decoded disk, read only: the program never writes an image in a form
// other than raw sectors, whatever the decoder's store would allow.
class DecodedDisk : public SectorStore {
 public:
  DecodedDisk(std::shared_ptr<SectorStore> sectors, std::string_view form)
      : sectors_(std::move(sectors)), form_(form) {}

  uint64_t size() const override { return sectors_->size(); }
  bool writable() const override { return false; }
  bool read(uint64_t offset, std::span<uint8_t> into) const override { return sectors_->read(offset, into); }
  bool write(uint64_t, std::span<const uint8_t>) override { return false; }
  DosError refusal() const override { return DosError::inside_decoded_image; }
  std::string_view form() const override { return form_; }

 private:
  std::shared_ptr<SectorStore> sectors_;
  std::string_view form_;
};

std::shared_ptr<ImageSource> copied_to_unnamed_file(const SectorStore& file, std::string& error) {
  UniqueFd copy = unnamed_file();
  if (!copy) {
    error = "no temporary file can be made for it";
    return nullptr;
  }
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(file.size(), COPY_PIECE)));
  for (uint64_t at = 0; at < file.size(); at += piece.size()) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(piece.size(), file.size() - at));
    if (!file.read(at, std::span(piece).first(n))) {
      error = "it cannot be read";
      return nullptr;
    }
    if (!write_all_at(copy.get(), std::span(piece).first(n), at)) {
      error = "the temporary file cannot take a copy of it";
      return nullptr;
    }
  }
  return ImageSource::adopt(std::move(copy), "", error);
}

}  // namespace

DiskImageFile DiskImageFile::of(std::shared_ptr<SectorStore> file) {
  DiskImageFile image{file, nullptr};
  auto made = std::make_shared<std::shared_ptr<ImageSource>>();
  image.host_file = [file = std::move(file), made](std::string& error) {
    if (!*made) *made = image_source_of(file, error);
    return *made;
  };
  return image;
}

std::shared_ptr<ImageSource> image_source_of(const std::shared_ptr<SectorStore>& file, std::string& error) {
  if (auto source = std::dynamic_pointer_cast<ImageSource>(file)) return source;
  if (const auto image = std::dynamic_pointer_cast<ImageFile>(file)) return image->source(error);
  return copied_to_unnamed_file(*file, error);
}

DiskImageDecoders disk_image_decoders() { return DECODERS; }

const DiskImageDecoder* disk_image_decoder(const SectorStore& file, DiskImageDecoders decoders) {
  for (const DiskImageDecoder& decoder : decoders) {
    if (decoder.recognises(file)) return &decoder;
  }
  return nullptr;
}

DecodedImage decode_disk_image(const DiskImageFile& file, const DiskImageDecoder& decoder) {
  DecodedImage image;
  image.decoder = &decoder;
  image.disk = decoder.decode(file, image.error);
  if (!image.disk && image.error.empty()) image.error = "it cannot be read as " + std::string(decoder.name);
  image.damaged = !image.disk && image.error.starts_with(DAMAGED);
  if (!image.disk && !decoder.sectors_as_stored) image.error = std::string(decoder.name) + ": " + image.error;
  if (image.disk && !decoder.sectors_as_stored) {
    image.disk = std::make_shared<DecodedDisk>(std::move(image.disk), decoder.name);
  }
  return image;
}

DecodedImage decode_disk_image(const DiskImageFile& file, DiskImageDecoders decoders) {
  const DiskImageDecoder* decoder = disk_image_decoder(*file.bytes, decoders);
  if (!decoder) {
    DecodedImage image;
    image.error = "it is in no form of disk image the program reads";
    return image;
  }
  return decode_disk_image(file, *decoder);
}

DiskImageKind decoded_image_kind(const DecodedImage& image, DiskImageRule rule) {
  if (!image.disk) return DiskImageKind::none;
  const DiskImageKind kind = disk_image_kind(*image.disk, rule);
  std::array<uint8_t, SECTOR_BYTES> boot{};
  if (kind == DiskImageKind::none && image.decoder->floppies && !image.disk->read(0, boot)) {
    return DiskImageKind::floppy;
  }
  return kind;
}

}  // namespace rs
