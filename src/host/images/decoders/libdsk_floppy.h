#pragma once

#include <memory>
#include <string>

#include "host/images/decoders/decoded_floppy.h"
#include "host/images/decoders/floppy_forms.h"

namespace rs {

// A floppy image in one of the forms libdsk reads, decoded whole by libdsk's
// driver for that form alone, its geometry from libdsk's probe (the boot
// sector's parameters, else what the image records). Every sector of that
// geometry is read; one the image marks as missing, unreadable or holding a
// data error is unreadable in the store. Only 512-byte sectors are read, at
// most FLOPPY_MOST_BYTES of them, from a file of at most
// FLOPPY_FILE_MOST_BYTES.
//
// libdsk's drivers fall over on damaged files, so the decoding runs in a
// child process of its own, walled in: libdsk is handed a sealed copy of the
// image in memory (an advanced Teledisk image already expanded), may create
// no file with anything in it, open no file by its path where the kernel has
// Landlock, and make no socket; its failure, even a crash, is a reason the
// image cannot be read.
std::shared_ptr<DecodedFloppy> open_libdsk_floppy(const SectorStore& source, FloppyForm form, std::string& error);

}  // namespace rs
