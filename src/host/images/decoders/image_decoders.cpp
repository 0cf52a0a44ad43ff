#include "host/images/decoders/image_decoder.h"

#include <array>

#include "host/images/decoders/libdsk_floppy.h"
#include "host/images/decoders/qcow_image.h"
#include "host/images/decoders/raw_with_header.h"
#include "host/images/decoders/vdi_image.h"
#include "host/images/decoders/vhd_image.h"
#include "host/images/decoders/vmdk_image.h"

namespace rs {

namespace {

template <FloppyForm form>
std::shared_ptr<SectorStore> open_floppy(const std::shared_ptr<ImageSource>& source, std::string& error) {
  return open_libdsk_floppy(*source, form, error);
}

constexpr std::array<ImageDecoder, 12> DECODERS = {{
    {"VHD", vhd_recognised, open_vhd_image},
    {"VHDX", vhdx_recognised, open_vhd_image},
    {"VMDK", vmdk_recognised, open_vmdk_image},
    {"qcow", qcow_recognised, open_qcow_image},
    {"VDI", vdi_recognised, open_vdi_image},
    {"ImageDisk", imagedisk_recognised, open_floppy<FloppyForm::imagedisk>},
    {"Teledisk", teledisk_recognised, open_floppy<FloppyForm::teledisk>},
    {"CopyQM", copyqm_recognised, open_floppy<FloppyForm::copyqm>},
    {"ApriDisk", apridisk_recognised, open_floppy<FloppyForm::apridisk>},
    {"DiskDupe", diskdupe_recognised, open_diskdupe_image},
    {"DiskCopy", diskcopy_recognised, open_diskcopy_image},
    {"CFI", cfi_recognised, open_floppy<FloppyForm::cfi>},  // last: it has no mark of its own
}};

}  // namespace

std::span<const ImageDecoder> image_decoders() { return DECODERS; }

const ImageDecoder* image_decoder_for(const SectorStore& file) {
  for (const ImageDecoder& decoder : DECODERS) {
    if (decoder.recognises(file)) return &decoder;
  }
  return nullptr;
}

}  // namespace rs
