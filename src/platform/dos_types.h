#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace rs {

class SectorStore;

// DOS error codes, as INT 21h returns them in AX with the carry flag.
enum class DosError : uint16_t {
  none = 0,
  invalid_function = 1,
  file_not_found = 2,
  path_not_found = 3,
  too_many_open_files = 4,
  access_denied = 5,
  invalid_handle = 6,
  insufficient_memory = 8,
  invalid_drive = 15,
  no_more_files = 18,
  write_protected = 19,
  not_ready = 21,
  write_fault = 29,
  read_fault = 30,
  general_failure = 31,
  sharing_violation = 32,  // another program is rewriting the file (it holds the file's lock)
  disk_full = 39,
  // Answers of this system's drives that DOS has no code for.
  changed_since_read = 0x100,   // the file is no longer the one that was read: it was written,
                                // replaced or removed in between
  damaged_file_system = 0x101,  // the file's clusters are cross-linked or run past its size
  original_not_kept = 0x102,    // the copy of the original asked for before a rewrite could not be made
  inside_archive = 0x103,       // the file lies inside an archive, which is never written
  encrypted = 0x104,            // the file lies encrypted inside an archive: its bytes cannot be read
  inside_decoded_image = 0x105, // the file lies inside a disk image kept in a form that is read, never
                                // written (anything but raw sectors)
  clusters_missing = 0x106,     // a directory's clusters lie past the end of its image or on sectors
                                // that cannot be read: what it lists is what lay before them
  unsupported_method = 0x107,   // the file lies inside an archive packed by a method that is not read
  inside_backup_folder = 0x108, // the file lies in a folder of copies kept by --backup (see backup_tag.h)
};

// Directory entry attribute bits.
inline constexpr uint8_t ATTR_READ_ONLY = 0x01;
inline constexpr uint8_t ATTR_HIDDEN = 0x02;
inline constexpr uint8_t ATTR_SYSTEM = 0x04;
inline constexpr uint8_t ATTR_VOLUME_LABEL = 0x08;
inline constexpr uint8_t ATTR_DIRECTORY = 0x10;
inline constexpr uint8_t ATTR_ARCHIVE = 0x20;

// A directory entry as a drive lists it.
struct DirEntry {
  std::string name;  // as DOS shows it: "FOO.EXE", "README", ".", ".."; a label may hold blanks
  uint8_t attributes = 0;
  uint32_t size = 0;
  uint16_t time = 0;  // DOS packed time and date
  uint16_t date = 0;
  // The name the drive's own file system holds for it, where that is not
  // `name`: a host file's name, a FAT long name, an archive member's name.
  std::string own_name;
};

// The 43-byte disk transfer area of find first/next. Bytes 0 to 20 are DOS's
// own; the program reads the attribute at 21, the size at 26 and the
// zero-terminated 8.3 name at 30.
struct FindRecord {
  static constexpr size_t ATTRIBUTE = 21;
  static constexpr size_t TIME = 22;
  static constexpr size_t DATE = 24;
  static constexpr size_t SIZE = 26;
  static constexpr size_t NAME = 30;
  static constexpr size_t NAME_BYTES = 13;

  std::array<uint8_t, 43> bytes{};

  uint8_t attribute() const { return bytes[ATTRIBUTE]; }
  uint32_t size() const {
    return bytes[SIZE] | (bytes[SIZE + 1] << 8) | (bytes[SIZE + 2] << 16) |
           (static_cast<uint32_t>(bytes[SIZE + 3]) << 24);
  }
  const char* name() const { return reinterpret_cast<const char*>(&bytes[NAME]); }
};

// Answer of INT 21h AH=1Ch.
struct DriveAllocation {
  uint8_t sectors_per_cluster = 0;
  uint16_t bytes_per_sector = 0;
  uint16_t clusters = 0;
  uint8_t media_descriptor = 0;  // F8h fixed disk; F0h, F9h, FDh... floppies
};

// Answer of INT 21h AH=2Ah.
struct DosDate {
  uint16_t year = 1990;
  uint8_t month = 1;
  uint8_t day = 1;
  uint8_t weekday = 1;  // 0 = Sunday
};

struct DosTime {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
};

// Where INT 21h AH=42h (move the file pointer) counts from: AL 0, 1 or 2.
enum class SeekOrigin : uint8_t {
  start = 0,
  current = 1,
  end = 2,
};

// The position a move from `origin` by `offset` leads to in a file of `size`
// bytes whose position is `current`; false before the start.
[[nodiscard]] inline bool seek_target(SeekOrigin origin, int64_t offset, uint64_t current, uint64_t size,
                                      uint64_t& position) {
  const int64_t from = origin == SeekOrigin::start     ? 0
                       : origin == SeekOrigin::current ? static_cast<int64_t>(current)
                                                       : static_cast<int64_t>(size);
  if (offset < -from) return false;
  position = static_cast<uint64_t>(from + offset);
  return true;
}

enum class OpenMode {
  read,     // open read-only
  create,   // "w": create, or empty an existing file at once
  // "w+b" for a rewrite: the new content takes the old file's place only at
  // close, and only while the old file is still the one that was last opened
  // for reading under this path (close answers changed_since_read otherwise).
  replace,
};

// An open file of a drive.
class DosFile {
 public:
  virtual ~DosFile() = default;
  [[nodiscard]] virtual DosError read(std::span<uint8_t> into, size_t& count) = 0;
  [[nodiscard]] virtual DosError write(std::span<const uint8_t> from, size_t& count) = 0;
  // Moves the position the next read or write starts at; `position` is the
  // new one, from the start of the file. A file that is only ever written
  // from its start to its end (a rewrite) cannot be moved in.
  [[nodiscard]] virtual DosError seek(SeekOrigin origin, int64_t offset, uint64_t& position) {
    static_cast<void>(origin);
    static_cast<void>(offset);
    position = 0;
    return DosError::invalid_function;
  }
  // Ends the use of the file. A replacement takes the old file's place now.
  [[nodiscard]] virtual DosError close() = 0;
  // Ends the use of the file without keeping a replacement: the old file stays
  // as it was. For other files the same as close.
  virtual void abandon() = 0;
  // A replacement of a file that has other names (hard links): the
  // replacement takes the place of this name only, the others keep the old
  // content.
  [[nodiscard]] virtual bool leaves_other_names() const { return false; }
  // A replacement of a file that exists keeps the old file's date and time
  // of the last change instead of taking the time of the rewrite. Files of
  // a drive that keeps no times have none to keep.
  virtual void keep_old_dates() {}
};

// Names from the drive's root, each an upper-case 8.3 name: {"DOS", "FOO.EXE"}.
using DosPath = std::vector<std::string>;

// Where a drive's file or folder lies on the host, for what the program tells
// a script: a host file or folder, or a place inside a disk image file.
struct HostPlace {
  std::string path;        // the host file or folder; empty inside an image
  std::string image;       // the image file holding the drive; empty for a host folder
  int partition = 0;       // the partition entry of the image's file system, from 1; 0 for none
  uint64_t offset = 0;     // where the image's file system starts in it, in bytes
  bool read_only = false;  // the drive refuses every change
  // For a file inside a container the walk met (an archive, a disk image),
  // the DOS path below `path` (a host file) or below the root of `image`,
  // every container on the way named: "GAMES.ZIP\DOOM\SETUP.EXE".
  std::string inside;
  // The form the image is read out of, where it is kept in one other than raw
  // sectors ("ImageDisk"): nothing in it is ever written. Empty otherwise.
  std::string form;
  // The same path in the names its containers and file systems hold, for a
  // file below `path` or inside `image`: for each container on the way (an
  // archive, a disk image) the path of the next one or of the file within
  // it, its names joined by "/", as the archive or the FAT long names give
  // them ({"My Games/disks.zip", "DISK1/Tetris.com"}). Empty for a host file
  // or folder, which `path` names itself.
  std::vector<std::string> names;
};

// A moment on the host's clock: seconds and nanoseconds since 1970, UTC.
struct HostTime {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
};

// The times of a host file.
struct HostFileTimes {
  HostTime modified;
  HostTime accessed;
};

// A DOS directory entry's packed local time and date of the last change.
struct DosFileStamp {
  uint16_t time = 0;
  uint16_t date = 0;
};

// When a file was last changed, as its drive keeps it; nothing for a drive
// that keeps no times.
using FileTimes = std::variant<std::monostate, HostFileTimes, DosFileStamp>;

// Who may read a host file: its permission bits and its owner.
struct HostFileAccess {
  uint32_t mode = 0;
  uint32_t user = 0;
  uint32_t group = 0;
};

// A file as its drive holds it just before the program rewrites it.
struct FileOriginal {
  std::vector<uint8_t> bytes;
  FileTimes times;
  // A host file's own access; nothing for a file inside an image.
  std::optional<HostFileAccess> access;
};

// The entries of a directory, one at a time in the drive's order.
class DirListing {
 public:
  virtual ~DirListing() = default;
  // The next entry; false once every one was given.
  [[nodiscard]] virtual bool next(DirEntry& entry) = 0;
  // How the entries ended: none, or clusters_missing where the drive could
  // read only a part of the directory (the entries are those before it).
  [[nodiscard]] virtual DosError end() const { return DosError::none; }
};

// A drive letter's file system: a host folder, a FAT image, or a test tree.
// Errors write_protected and not_ready become critical errors (INT 24h).
class DosDrive {
 public:
  virtual ~DosDrive() = default;
  [[nodiscard]] virtual DosError allocation(DriveAllocation& answer) = 0;
  // Every entry of a directory, in the drive's order, "." and ".." included
  // where the directory has them. clusters_missing: the entries are those
  // read before the part of the directory that cannot be read.
  [[nodiscard]] virtual DosError list(const DosPath& directory, std::vector<DirEntry>& entries) = 0;
  // The same entries one at a time, for a directory too large to hold at
  // once: a drive that reads its directories in pieces holds one piece at a
  // time. Others hand out what list gives. The listing lives no longer than
  // the drive; what the drive does meanwhile (opening the entries given) the
  // listing goes on after.
  [[nodiscard]] virtual DosError listing(const DosPath& directory, std::unique_ptr<DirListing>& listing);
  [[nodiscard]] virtual DosError get_attributes(const DosPath& path, uint8_t& attributes) = 0;
  [[nodiscard]] virtual DosError set_attributes(const DosPath& path, uint8_t attributes) = 0;
  [[nodiscard]] virtual DosError open(const DosPath& path, OpenMode mode,
                                      std::unique_ptr<DosFile>& file) = 0;
  // Where a path of the drive lies on the host; nothing for a drive that no
  // host file stands behind, or a path the drive does not have.
  [[nodiscard]] virtual std::optional<HostPlace> host_place(const DosPath& path) {
    static_cast<void>(path);
    return std::nullopt;
  }
  // A file's bytes and times as the drive holds them now, for the copy kept
  // before it is rewritten. A drive that checks a rewrite against the file it
  // last read answers changed_since_read when the file is no longer that one,
  // and reading it here does not make it the file last read; a drive that
  // passes its calls to another passes this one too.
  [[nodiscard]] virtual DosError read_original(const DosPath& path, FileOriginal& original);
  // The bytes of a file, to be read at any offset (as the content of an
  // archive or a disk image is read); nothing where the drive cannot give
  // them. `writable` asks for a store that writes through into the file, which
  // only a drive and a file that may both be written give; otherwise the
  // store is read-only.
  [[nodiscard]] virtual std::shared_ptr<SectorStore> file_store(const DosPath& path, bool writable) {
    static_cast<void>(path);
    static_cast<void>(writable);
    return nullptr;
  }
  // The names the drive's own file system holds for a path, name by name
  // from its root: a FAT volume's long names, an archive's member names, as
  // UTF-8 where the drive knows them to be text. A drive whose names are the
  // DOS names gives those.
  [[nodiscard]] virtual std::vector<std::string> own_names(const DosPath& path) { return path; }
};

}  // namespace rs
