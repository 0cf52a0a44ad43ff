#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_types.h"

namespace rs {

inline constexpr size_t DIR_ENTRY_BYTES = 32;
inline constexpr uint8_t ENTRY_END = 0x00;      // first name byte: no entries follow
inline constexpr uint8_t ENTRY_DELETED = 0xE5;  // first name byte: a free slot
inline constexpr uint8_t ENTRY_E5_NAME = 0x05;  // first name byte standing for a name that starts with E5h
inline constexpr uint8_t ATTR_LONG_NAME = 0x0F;

using EntryBytes = std::array<uint8_t, DIR_ENTRY_BYTES>;
using FcbName = std::array<char, 11>;

// The fields of a 32-byte directory entry.
struct FatEntry {
  std::span<const uint8_t, DIR_ENTRY_BYTES> bytes;

  uint8_t first_byte() const { return bytes[0]; }
  uint8_t attributes() const { return bytes[11]; }
  uint16_t time() const { return word(22); }
  uint16_t date() const { return word(24); }
  // The first cluster: FAT32 keeps its high word at byte 20, which FAT12
  // and FAT16 leave to other uses.
  uint32_t first_cluster(bool fat32) const {
    return word(26) | (fat32 ? static_cast<uint32_t>(word(20)) << 16 : 0);
  }
  uint32_t size() const { return word(28) | (static_cast<uint32_t>(word(30)) << 16); }

  bool is_end() const { return first_byte() == ENTRY_END; }
  // Deleted entries and the pieces of long names are no entries to DOS.
  bool is_hidden_from_dos() const { return first_byte() == ENTRY_DELETED || attributes() == ATTR_LONG_NAME; }
  bool is_free_slot() const { return first_byte() == ENTRY_DELETED || is_end(); }

  // The name as DOS shows it: "FOO.EXE", "README", ".", "..".
  std::string name() const;
  // True when the stored 11-character name is this one, ignoring case.
  bool has_name(const FcbName& wanted) const;

 private:
  uint16_t word(size_t at) const { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }
};

// "FOO.EXE" as a directory entry stores it: "FOO     EXE".
FcbName fcb_from_name(std::string_view name);

// A new file's entry: the name, the attributes, no cluster, size 0.
EntryBytes new_entry(const FcbName& name, uint8_t attributes, uint16_t time, uint16_t date);
void entry_set_attributes(EntryBytes& entry, uint8_t attributes);
void entry_set_content(EntryBytes& entry, uint32_t first_cluster, uint32_t size, bool fat32);
void entry_set_stamp(EntryBytes& entry, uint16_t time, uint16_t date);

// A date and time in a directory entry's packed forms.
struct FatStamp {
  uint16_t time = 0;
  uint16_t date = 0;
};
FatStamp fat_stamp(const DosDate& date, const DosTime& time);

}  // namespace rs
