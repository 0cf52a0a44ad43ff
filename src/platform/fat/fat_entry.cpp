/*
 * Converts between the 32-byte directory entry and the names, sizes and stamps the rest of the
 * code works with. Names are compared in the padded 11-character form and turned back into dotted
 * text for listings. Numbers lie at fixed offsets, low byte first. The setters change only the
 * caller's copy, which must then be written to the volume.
 */
#include "platform/fat/fat_entry.h"

#include <algorithm>

namespace rs {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string trimmed(std::span<const uint8_t> part) {
  std::string text(part.begin(), part.end());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void put_word(EntryBytes& entry, size_t at, uint16_t value) {
  entry[at] = static_cast<uint8_t>(value);
  entry[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

std::string FatEntry::name() const {
  std::string base = trimmed(bytes.first(8));
  // E5h as a first byte marks a free slot, so a name that really starts with it is stored with 05h
  // and turned back here.
  if (!base.empty() && static_cast<uint8_t>(base[0]) == ENTRY_E5_NAME) base[0] = static_cast<char>(ENTRY_DELETED);
  const std::string extension = trimmed(bytes.subspan(8, 3));
  return extension.empty() ? base : base + "." + extension;
}

bool FatEntry::has_name(const FcbName& wanted) const {
  for (size_t i = 0; i < wanted.size(); ++i) {
    char stored = static_cast<char>(bytes[i]);
    if (i == 0 && bytes[0] == ENTRY_E5_NAME) stored = static_cast<char>(ENTRY_DELETED);
    if (upper(stored) != upper(wanted[i])) return false;
  }
  return true;
}

FcbName fcb_from_name(std::string_view name) {
  FcbName fcb;
  fcb.fill(' ');
  // The name splits at its first dot and each part is cut to its field: LONGFILENAME.TEXT becomes
  // LONGFILETEX.
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  for (size_t i = 0; i < base.size() && i < 8; ++i) fcb[i] = upper(base[i]);
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot + 1);
    for (size_t i = 0; i < extension.size() && i < 3; ++i) fcb[8 + i] = upper(extension[i]);
  }
  return fcb;
}

EntryBytes new_entry(const FcbName& name, uint8_t attributes, uint16_t time, uint16_t date) {
  EntryBytes entry{};
  std::copy(name.begin(), name.end(), entry.begin());
  // Without this swap the new entry would read as a deleted one.
  if (entry[0] == ENTRY_DELETED) entry[0] = ENTRY_E5_NAME;
  entry[11] = attributes;
  entry_set_stamp(entry, time, date);
  return entry;
}

void entry_set_attributes(EntryBytes& entry, uint8_t attributes) { entry[11] = attributes; }

void entry_set_content(EntryBytes& entry, uint32_t first_cluster, uint32_t size, bool fat32) {
  put_word(entry, 26, static_cast<uint16_t>(first_cluster));
  // Cluster 12345h is stored as 2345h at byte 26 and 0001h at byte 20. Without FAT32, bytes 20 and
  // 21 stay untouched.
  if (fat32) put_word(entry, 20, static_cast<uint16_t>(first_cluster >> 16));
  put_word(entry, 28, static_cast<uint16_t>(size));
  put_word(entry, 30, static_cast<uint16_t>(size >> 16));
}

void entry_set_stamp(EntryBytes& entry, uint16_t time, uint16_t date) {
  put_word(entry, 22, time);
  put_word(entry, 24, date);
}

// Dates before 1980 cannot be written; they become its first day.
FatStamp fat_stamp(const DosDate& date, const DosTime& time) {
  const int year = date.year < 1980 ? 0 : date.year - 1980;
  const int month = date.year < 1980 ? 1 : date.month;
  const int day = date.year < 1980 ? 1 : date.day;
  // Seconds are kept in steps of two: 13:30:45 packs to 6BD6h and reads back as 13:30:44. The date
  // 1995-06-15 packs to 1ECFh, with 15 as its year.
  return {static_cast<uint16_t>((time.hour << 11) | (time.minute << 5) | (time.second / 2)),
          static_cast<uint16_t>((year << 9) | (month << 5) | day)};
}

}  // namespace rs
