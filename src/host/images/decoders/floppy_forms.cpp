#include "host/images/decoders/floppy_forms.h"

#include <vector>

#include "host/images/decoders/content_marks.h"
#include "host/images/decoders/teledisk_expand.h"

namespace rs {

namespace {

constexpr uint64_t CFI_SECTOR = 512;
constexpr uint16_t CFI_RUN = 0x8000;

// The bytes one CFI track decodes to; 0 when its runs do not fill it.
uint64_t cfi_track_bytes(const std::vector<uint8_t>& track, std::vector<uint8_t>* first_sector) {
  uint64_t bytes = 0;
  size_t at = 0;
  while (at < track.size()) {
    if (track.size() - at < 2) return 0;
    const uint16_t block = le16(&track[at]);
    at += 2;
    if (block & CFI_RUN) {
      if (at >= track.size()) return 0;
      const uint16_t count = block & (CFI_RUN - 1);
      if (first_sector && first_sector->size() < CFI_SECTOR) first_sector->insert(first_sector->end(), count, track[at]);
      bytes += count;
      at += 1;
      continue;
    }
    if (block == 0 || track.size() - at < block) return 0;
    if (first_sector && first_sector->size() < CFI_SECTOR) {
      first_sector->insert(first_sector->end(), track.begin() + static_cast<std::ptrdiff_t>(at),
                           track.begin() + static_cast<std::ptrdiff_t>(at + block));
    }
    bytes += block;
    at += block;
  }
  return bytes;
}

}  // namespace

bool imagedisk_recognised(const SectorStore& file) { return holds_at(file, 0, "IMD "); }

bool teledisk_recognised(const SectorStore& file) {
  std::vector<uint8_t> header(TELEDISK_HEADER_BYTES);
  if (!file.read(0, header)) return false;
  const bool normal = header[0] == 'T' && header[1] == 'D';
  const bool advanced = header[0] == 't' && header[1] == 'd';
  return (normal || advanced) && header[2] == 0 &&
         teledisk_crc(std::span(header).first(10)) == le16(&header[10]);
}

bool copyqm_recognised(const SectorStore& file) { return holds_at(file, 0, "CQ\x14"); }

bool apridisk_recognised(const SectorStore& file) { return holds_at(file, 0, "ACT Apricot disk image\x1A\x04"); }

// Whether the first sector a CFI file's first track would give can open
// with a jump, as a boot sector does, from the five bytes of the track's
// length, its first block's head and that block's first byte. Most files are
// refused here, before a track of up to 64 KiB is read; a first run of no
// bytes leaves it to the whole check.
bool cfi_start_may_jump(const SectorStore& file) {
  std::vector<uint8_t> start(5);
  if (!file.read(0, start)) return false;
  const uint16_t block = le16(&start[2]);
  if ((block & CFI_RUN) && (block & (CFI_RUN - 1)) == 0) return true;
  return block != 0 && (start[4] == 0xE9 || start[4] == 0xEB);
}

bool cfi_recognised(const SectorStore& file) {
  if (file.size() > FLOPPY_FILE_MOST_BYTES || !cfi_start_may_jump(file)) return false;
  uint64_t at = 0;
  uint64_t per_track = 0;
  uint64_t total = 0;
  std::vector<uint8_t> first_sector;
  while (at < file.size()) {
    std::vector<uint8_t> length(2);
    if (!file.read(at, length)) return false;
    std::vector<uint8_t> track(le16(length.data()));
    if (track.size() < 3 || !file.read(at + 2, track)) return false;
    const uint64_t bytes = cfi_track_bytes(track, at == 0 ? &first_sector : nullptr);
    if (bytes == 0 || bytes % CFI_SECTOR != 0 || (per_track != 0 && bytes != per_track)) return false;
    per_track = bytes;
    total += bytes;
    if (total > FLOPPY_MOST_BYTES) return false;
    at += 2 + track.size();
  }
  return first_sector.size() >= 3 &&
         (first_sector[0] == 0xE9 || (first_sector[0] == 0xEB && first_sector[2] == 0x90));
}

const FloppyFormRow& floppy_form_row(FloppyForm form) {
  for (const FloppyFormRow& row : FLOPPY_FORMS) {
    if (row.form == form) return row;
  }
  return FLOPPY_FORMS.front();
}

}  // namespace rs
