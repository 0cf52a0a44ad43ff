#pragma once

#include <cstdint>
#include <vector>

#include "host/images/disk_image_decoders.h"

namespace rs::test {

// A form of disk image made up for the tests, as the forms that are decoded
// are: one sector of header that starts with its mark, then the disk's
// sectors as they are.
std::vector<uint8_t> headed_image(const std::vector<uint8_t>& disk);

// The program's decoders with the headed form in front of them.
DiskImageDecoders decoders_with_headed_form();

}  // namespace rs::test
