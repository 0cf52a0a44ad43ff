#include "platform/machine/clean_hard_disk.h"

#include <algorithm>
#include <array>
#include <string_view>


namespace rs {

namespace {

using Sector = std::array<uint8_t, SECTOR_BYTES>;

constexpr DiskGeometry CLEAN_GEOMETRY = {41, 16, 63};  // about 20 MB
constexpr uint32_t PARTITION_START = 63;               // cylinder 0, head 1, sector 1
constexpr uint32_t PARTITION_SECTORS = 41 * 16 * 63 - PARTITION_START;
constexpr uint8_t SECTORS_PER_CLUSTER = 4;
constexpr uint16_t ROOT_ENTRIES = 512;
constexpr uint32_t ROOT_SECTORS = ROOT_ENTRIES * 32 / SECTOR_BYTES;
constexpr uint8_t FAT16_SMALL = 0x04;  // FAT16 of fewer than 65536 sectors
constexpr uint8_t FIXED_DISK_MEDIA = 0xF8;

// The smallest FAT that holds the clusters it leaves room for.
constexpr uint32_t sectors_per_fat() {
  for (uint32_t fat = 1;; ++fat) {
    const uint32_t clusters = (PARTITION_SECTORS - 1 - 2 * fat - ROOT_SECTORS) / SECTORS_PER_CLUSTER;
    if (fat * SECTOR_BYTES / 2 >= clusters + 2) return fat;
  }
}
constexpr uint32_t SECTORS_PER_FAT = sectors_per_fat();

void put_word(Sector& s, size_t at, uint16_t value) {
  s[at] = static_cast<uint8_t>(value);
  s[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put_dword(Sector& s, size_t at, uint32_t value) {
  put_word(s, at, static_cast<uint16_t>(value));
  put_word(s, at + 2, static_cast<uint16_t>(value >> 16));
}

void put_text(Sector& s, size_t at, std::string_view text) { std::copy(text.begin(), text.end(), s.begin() + at); }

// Code that shows a message through the BIOS, waits for a key and asks the
// BIOS to boot again: what a disk that cannot start a system runs. It is
// loaded at 0000:7C00 and placed at `at` in its sector, the message after it.
void put_no_system_code(Sector& s, size_t at, std::string_view message) {
  const auto text = static_cast<uint16_t>(0x7C00 + at + 0x22);
  const std::array<uint8_t, 0x22> code = {
      0xFA,                                            // cli
      0x33, 0xC0,                                      // xor ax,ax
      0x8E, 0xD0,                                      // mov ss,ax
      0xBC, 0x00, 0x7C,                                // mov sp,7C00h
      0xFB,                                            // sti
      0x8E, 0xD8,                                      // mov ds,ax
      0xBE, static_cast<uint8_t>(text), static_cast<uint8_t>(text >> 8),  // mov si,message
      0xAC,                                            // next: lodsb
      0x0A, 0xC0,                                      // or al,al
      0x74, 0x09,                                      // jz wait
      0xB4, 0x0E,                                      // mov ah,0Eh
      0xBB, 0x07, 0x00,                                // mov bx,0007h
      0xCD, 0x10,                                      // int 10h
      0xEB, 0xF2,                                      // jmp next
      0x32, 0xE4,                                      // wait: xor ah,ah
      0xCD, 0x16,                                      // int 16h
      0xCD, 0x19,                                      // int 19h
  };
  std::copy(code.begin(), code.end(), s.begin() + at);
  put_text(s, at + code.size(), message);
}

void put_signature(Sector& s) {
  s[510] = 0x55;
  s[511] = 0xAA;
}

void put_chs(Sector& s, size_t at, uint32_t lba) {
  const uint32_t per_cylinder = CLEAN_GEOMETRY.heads * CLEAN_GEOMETRY.sectors_per_track;
  const uint32_t cylinder = lba / per_cylinder;
  s[at] = static_cast<uint8_t>(lba / CLEAN_GEOMETRY.sectors_per_track % CLEAN_GEOMETRY.heads);
  s[at + 1] = static_cast<uint8_t>((lba % CLEAN_GEOMETRY.sectors_per_track + 1) | ((cylinder >> 2) & 0xC0));
  s[at + 2] = static_cast<uint8_t>(cylinder);
}

Sector partition_sector() {
  Sector s{};
  put_no_system_code(s, 0, "No operating system\r\n");
  const size_t entry = 0x1BE;
  s[entry] = 0x80;
  put_chs(s, entry + 1, PARTITION_START);
  s[entry + 4] = FAT16_SMALL;
  put_chs(s, entry + 5, PARTITION_START + PARTITION_SECTORS - 1);
  put_dword(s, entry + 8, PARTITION_START);
  put_dword(s, entry + 12, PARTITION_SECTORS);
  put_signature(s);
  return s;
}

Sector boot_sector() {
  Sector s{};
  s[0] = 0xEB;  // jmp short 3Eh
  s[1] = 0x3C;
  s[2] = 0x90;
  put_text(s, 3, "MSDOS5.0");
  put_word(s, 0x0B, SECTOR_BYTES);
  s[0x0D] = SECTORS_PER_CLUSTER;
  put_word(s, 0x0E, 1);
  s[0x10] = 2;
  put_word(s, 0x11, ROOT_ENTRIES);
  put_word(s, 0x13, static_cast<uint16_t>(PARTITION_SECTORS));
  s[0x15] = FIXED_DISK_MEDIA;
  put_word(s, 0x16, static_cast<uint16_t>(SECTORS_PER_FAT));
  put_word(s, 0x18, CLEAN_GEOMETRY.sectors_per_track);
  put_word(s, 0x1A, CLEAN_GEOMETRY.heads);
  put_dword(s, 0x1C, PARTITION_START);
  s[0x24] = 0x80;  // drive number
  s[0x26] = 0x29;  // the serial number, label and type follow
  put_dword(s, 0x27, 0x1C2E3A4B);
  put_text(s, 0x2B, "NO NAME    FAT16   ");
  put_no_system_code(s, 0x3E, "Non-System disk or disk error\r\nReplace and press any key when ready\r\n");
  put_signature(s);
  return s;
}

Sector fat_start() {
  Sector s{};
  put_dword(s, 0, 0xFFFFFF00 | FIXED_DISK_MEDIA);
  return s;
}

class CleanHardDisk : public SectorDisk {
 public:
  DiskGeometry geometry() const override { return CLEAN_GEOMETRY; }

  uint8_t read_sector(uint32_t lba, std::span<uint8_t, SECTOR_BYTES> into) override {
    if (lba >= CLEAN_GEOMETRY.total_sectors()) return DISK_SECTOR_NOT_FOUND;
    const Sector* held = nullptr;
    if (lba == 0) held = &partition_;
    if (lba == PARTITION_START) held = &boot_;
    if (lba == PARTITION_START + 1 || lba == PARTITION_START + 1 + SECTORS_PER_FAT) held = &fat_;
    if (held) {
      std::copy(held->begin(), held->end(), into.begin());
    } else {
      std::fill(into.begin(), into.end(), 0);
    }
    return DISK_OK;
  }

 private:
  Sector partition_ = partition_sector();
  Sector boot_ = boot_sector();
  Sector fat_ = fat_start();
};

}  // namespace

std::unique_ptr<SectorDisk> make_clean_hard_disk() { return std::make_unique<CleanHardDisk>(); }

}  // namespace rs
