#include "host/containers/container_format.h"

#include <algorithm>
#include <bit>

#include "host/containers/arc_content.h"
#include "host/containers/archive_content.h"
#include "host/containers/arj_content.h"
#include "host/containers/compressed_file.h"
#include "host/containers/disk_image_content.h"
#include "host/containers/lzh_content.h"
#include "host/containers/rar_content.h"
#include "host/containers/self_extractor.h"
#include "host/containers/unar_content.h"
#include "host/containers/unread_formats.h"
#include "host/containers/zip_directory.h"

namespace rs {

namespace {

using Sector = std::array<uint8_t, SECTOR_BYTES>;

constexpr size_t FEWEST_BYTES = 4;
constexpr uint64_t ISO_MARK_OFFSET = 32769;
constexpr std::string_view ISO_MARK = "CD001";

// "BZh" and the block size, 1 to 9.
bool bzip2_level(const ContainerProbe& probe) { return probe.first[3] >= '1' && probe.first[3] <= '9'; }

// "-lh5-" and the like after the header's length and checksum, and a header
// level of 0 to 3.
bool lha_header(const ContainerProbe& probe) {
  const Sector& s = probe.first;
  return (s[4] == 'h' || s[4] == 'z') && s[6] == '-' && s[20] <= 3;
}

// The header of a raw LZMA stream, which has no mark of its own: the
// parameters byte that lzma tools write (5Dh, or 5Eh for the strongest
// packing), a dictionary of 2^n or 3 * 2^(n-1) bytes from 4 KiB to 128 MiB
// (as they choose them), and the unpacked size, unknown (all FFh) or less
// than 1 TiB.
bool lzma_header(const ContainerProbe& probe) {
  const Sector& s = probe.first;
  uint64_t size = 0;
  for (int i = 12; i >= 5; --i) size = (size << 8) | s[static_cast<size_t>(i)];
  const uint32_t dictionary = s[1] | (s[2] << 8) | (s[3] << 16) | (static_cast<uint32_t>(s[4]) << 24);
  const bool shaped = std::has_single_bit(dictionary) || (dictionary % 3 == 0 && std::has_single_bit(dictionary / 3));
  constexpr uint32_t SMALLEST = 1u << 12;
  constexpr uint32_t LARGEST = 1u << 27;
  return (s[0] == 0x5D || s[0] == 0x5E) && shaped && dictionary >= SMALLEST && dictionary <= LARGEST &&
         (size == UINT64_MAX || size < (uint64_t{1} << 40));
}

// A CD image has an empty first sector, or a boot sector of no FAT file
// system, and its volume descriptor at 32769.
bool cd_image(const ContainerProbe& probe) {
  const Sector& s = probe.first;
  const bool boot_mark = s[510] == 0x55 && s[511] == 0xAA;
  const bool empty = std::all_of(s.begin(), s.end(), [](uint8_t b) { return b == 0; });
  if ((!empty && !boot_mark) || probe.file->size() < FORMAT_CHECK_BYTES) return false;
  std::array<uint8_t, ISO_MARK.size()> mark{};
  return probe.file->read(ISO_MARK_OFFSET, mark) &&
         std::equal(mark.begin(), mark.end(), ISO_MARK.begin(), [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
}

// "-pm0-" and the like of PMarc, which liblhasa reads too, after the
// header's length and checksum, and a header level of 0 to 2.
bool pmarc_header(const ContainerProbe& probe) {
  const Sector& s = probe.first;
  return s[6] == '-' && s[20] <= 2;
}

// Every format of container the walk opens, the formats it knows but does
// not read, and the programs it never opens, in the order they are told:
// the first row that takes a file is its format.
constexpr ContainerFormat FORMATS[] = {
    {"self-extracting program", "MZ", 0, self_extractor, open_self_extractor, false},
    {"DOS program", "MZ", 0, nullptr, nullptr, false},
    {"DOS program", "ZM", 0, nullptr, nullptr, false},
    {"SZDD", "SZDD\x88\xF0\x27\x33", 0, nullptr, open_szdd, false},
    {"KWAJ", "KWAJ\x88\xF0\x27\xD1", 0, nullptr, open_kwaj, false},
    {"ZIP", "PK\x03\x04", 0, nullptr, open_zip, false},
    {"ZIP", "PK\x05\x06", 0, nullptr, open_zip, false},  // empty
    {ZIP_VOLUME_FORMAT, "PK\x07\x08", 0, nullptr, open_not_read, false},  // the first part
    {"7z", "7z\xBC\xAF\x27\x1C", 0, nullptr, open_archive, false},
    {"a part of a multi-volume RAR", std::string_view("Rar!\x1A\x07\x00", 7), 0, rar4_volume, open_not_read, false},
    {"a part of a multi-volume RAR", std::string_view("Rar!\x1A\x07\x01\x00", 8), 0, rar5_volume, open_not_read, false},
    {"RAR", std::string_view("Rar!\x1A\x07\x00", 7), 0, nullptr, open_rar, false},  // RAR 1.5 to 4
    {"RAR", "Rar!\x1A\x07", 0, nullptr, open_archive, false},  // RAR 5
    {"RAR 1.3", "RE~^", 0, nullptr, open_not_read, false},
    {"CAB", std::string_view("MSCF\0\0\0\0", 8), 0, nullptr, open_archive, false},
    {"gzip", "\x1F\x8B\x08", 0, nullptr, open_packed_archive, false},
    {"xz", std::string_view("\xFD" "7zXZ\0", 6), 0, nullptr, open_packed_archive, false},
    {"compress", "\x1F\x9D", 0, nullptr, open_archive, false},
    {"lzip", "LZIP", 0, nullptr, open_archive, false},
    {"zstd", "\x28\xB5\x2F\xFD", 0, nullptr, open_packed_archive, false},
    {"lz4", "\x04\x22\x4D\x18", 0, nullptr, open_archive, false},
    {"bzip2", "BZh", 0, bzip2_level, open_packed_archive, false},
    {"LHA", "-l", 2, lha_header, open_lzh, false},
    {"PMarc", "-pm", 2, pmarc_header, open_lzh, false},
    {"a part of a multi-volume ARJ", "\x60\xEA", 0, arj_volume, open_not_read, false},
    {"ARJ", "\x60\xEA", 0, arj_header, open_arj, false},
    {"HYP", "\x1A" "HP%", 0, nullptr, open_not_read, false},
    {"HYP", "\x1A" "ST%", 0, nullptr, open_not_read, false},
    {"ARC", "\x1A", 0, arc_header, open_arc, false},  // and PKPAK, PAK
    {"ZOO", "\xDC\xA7\xC4\xFD", 20, zoo_header, open_zoo, false},
    {"Squeeze", "\x76\xFF", 0, squeeze_header, open_squeeze, false},
    {"HA", "HA", 0, ha_header, open_not_read, false},
    {"Squeeze It", "HLSQZ1", 0, nullptr, open_not_read, false},
    {"UC2", "UC2\x1A", 0, nullptr, open_not_read, false},
    {"Quantum", std::string_view("DS\0", 3), 0, quantum_header, open_not_read, false},
    {"tar", "ustar", 257, nullptr, open_archive, false},
    {"LBR", {}, 0, lbr_header, open_lbr, false},
    {"lzma", {}, 0, lzma_header, open_archive, false},
    {"decoded disk image", {}, 0, decoded_disk_image_recognised, open_disk_image, false,
     DosError::inside_decoded_image},
    {"disk image", {}, 0, raw_disk_image_recognised, open_disk_image, true},
    {"ISO 9660", {}, 0, cd_image, open_archive, false},
};

// A file whose first bytes were read already: a row that reads them again
// gets them from memory, and only what lies beyond is read from the file.
class StartKnown : public SectorStore {
 public:
  StartKnown(const std::shared_ptr<SectorStore>& file, std::span<const uint8_t> start) : file_(file), start_(start) {}

  uint64_t size() const override { return file_->size(); }
  bool writable() const override { return false; }
  bool read(uint64_t offset, std::span<uint8_t> into) const override {
    if (offset > start_.size() || into.size() > start_.size() - offset) return file_->read(offset, into);
    std::copy_n(start_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return true;
  }
  bool write(uint64_t, std::span<const uint8_t>) override { return false; }

 private:
  std::shared_ptr<SectorStore> file_;
  std::span<const uint8_t> start_;
};

bool marked(const ContainerFormat& format, const Sector& first) {
  if (format.mark.empty()) return true;
  return format.mark_at + format.mark.size() <= first.size() &&
         std::equal(format.mark.begin(), format.mark.end(), first.begin() + static_cast<std::ptrdiff_t>(format.mark_at),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

}  // namespace

const ContainerFormat* container_format(const DiskImageFile& file, DiskImageDecoders decoders) {
  Sector first{};
  const auto got = static_cast<size_t>(std::min<uint64_t>(file.bytes->size(), first.size()));
  if (got < FEWEST_BYTES || !file.bytes->read(0, std::span(first).first(got))) return nullptr;
  const std::shared_ptr<SectorStore> known = std::make_shared<StartKnown>(file.bytes, std::span(first).first(got));
  const ContainerProbe probe{known, first, decoders, file.host_file};
  for (const ContainerFormat& format : FORMATS) {
    if (!marked(format, first) || (format.recognises && !format.recognises(probe))) continue;
    return format.open ? &format : nullptr;
  }
  return nullptr;
}

const ContainerFormat* container_format(const std::shared_ptr<SectorStore>& file, DiskImageDecoders decoders) {
  return container_format(DiskImageFile::of(file), decoders);
}

}  // namespace rs
