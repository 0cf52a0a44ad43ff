#pragma once

#include <array>
#include <cstdint>

#include "platform/storage/sector_store.h"

namespace rs {

// The floppy image forms read through libdsk, each by the one libdsk driver
// for it.
enum class FloppyForm { imagedisk, teledisk, copyqm, apridisk, cfi };

struct FloppyFormRow {
  FloppyForm form;
  const char* name;    // as messages name the form
  const char* driver;  // libdsk's name for its driver
  bool (*recognises)(const SectorStore& file);
};

bool imagedisk_recognised(const SectorStore& file);
// "TD" (normal) or "td" (advanced compression), the first volume of a set,
// and a header whose check value holds.
bool teledisk_recognised(const SectorStore& file);
bool copyqm_recognised(const SectorStore& file);
bool apridisk_recognised(const SectorStore& file);
// CFI has no mark of its own: a file is one when it is wholly a run of
// tracks, each a length and its runs of bytes, that decode to whole sectors
// of the same number on every track, the first of them a boot sector.
bool cfi_recognised(const SectorStore& file);

inline constexpr std::array<FloppyFormRow, 5> FLOPPY_FORMS = {{
    {FloppyForm::imagedisk, "ImageDisk", "imd", imagedisk_recognised},
    {FloppyForm::teledisk, "Teledisk", "tele", teledisk_recognised},
    {FloppyForm::copyqm, "CopyQM", "copyqm", copyqm_recognised},
    {FloppyForm::apridisk, "ApriDisk", "apridisk", apridisk_recognised},
    {FloppyForm::cfi, "CFI", "cfi", cfi_recognised},
}};

const FloppyFormRow& floppy_form_row(FloppyForm form);

// The most a floppy image file may hold, and the most its sectors may.
inline constexpr uint64_t FLOPPY_FILE_MOST_BYTES = uint64_t{16} << 20;
inline constexpr uint64_t FLOPPY_MOST_BYTES = uint64_t{4} << 20;

}  // namespace rs
