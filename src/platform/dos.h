#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"
#include "platform/memory.h"

namespace rs {

// DOS's 11-character form of a file name or pattern ("FOO     EXE"), with a
// "*" filled out with "?" as DOS does; false when the text is no 8.3 name.
[[nodiscard]] bool dos_fcb_name(std::string_view name, std::array<char, 11>& fcb);
[[nodiscard]] bool dos_fcb_match(const std::array<char, 11>& pattern,
                                 const std::array<char, 11>& name);
// True for a valid 8.3 name without wildcards ("." and ".." excluded).
[[nodiscard]] bool dos_valid_name(std::string_view name);

// The INT 21h services the program uses, over drive letters A: to Z:.
class Dos {
 public:
  Dos();
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Drive letters. letter is 'A' to 'Z'.
  void mount(char letter, std::unique_ptr<DosDrive> drive);
  void unmount(char letter);
  [[nodiscard]] DosDrive* drive(char letter) const;
  // The first letter from `from` on that nothing is mounted on, or 0.
  [[nodiscard]] char first_free_letter(char from = 'D') const;

  // As DOS's JOIN joins a drive to a directory: until it is parted, the
  // path `names` of the lettered drive is the joined drive's root, and every
  // path below it reaches that drive. A join may lie below another one; the
  // join made last is parted first.
  void join(char letter, DosPath names, std::unique_ptr<DosDrive> drive);
  void part();
  // The DOS paths the joins were made at, the first one made first.
  [[nodiscard]] std::vector<std::string> joined() const;

  // Where a DOS path leads, as AH=60h (truename) tells it: its letter and
  // names from the root as resolve gives them, and the drive that answers
  // for it with the names on that drive, which a join changes. `join` is the
  // number of the join the path reaches (1 for the first made), 0 for none.
  struct Reach {
    char letter = 0;
    DosPath names;
    DosDrive* drive = nullptr;
    DosPath inner;
    size_t join = 0;
  };
  [[nodiscard]] DosError reach(std::string_view path, Reach& reach) const;

  // AH=19h and AH=0Eh: 0 = A.
  [[nodiscard]] uint8_t current_drive() const { return current_drive_; }
  void set_current_drive(uint8_t drive) { current_drive_ = drive; }

  // The current directory of a drive, "\" at start.
  [[nodiscard]] const DosPath& current_directory(char letter) const;

  // AH=1Ch: dl 0 = the current drive, 1 = A. Nothing when the drive is unknown
  // or cannot answer.
  [[nodiscard]] std::optional<DriveAllocation> allocation(uint8_t dl);

  // AX=2524h: the critical-error (INT 24h) handler; it receives the error code
  // (0 write-protected, 2 not ready, ...) inside the failing call.
  void set_critical_error_handler(std::function<void(uint8_t)> handler) {
    critical_error_handler_ = std::move(handler);
  }

  // AH=1Ah, 4Eh, 4Fh. A search of a directory that its drive could read only
  // in part gives the entries it read, then ends with clusters_missing
  // instead of no_more_files (find_first too, when none of them matches).
  void set_dta(FindRecord* record) { dta_ = record; }
  // What the host leaves out of every listing (--exclude): an entry it
  // names, of a folder of `drive`, is not found, as if the folder did not
  // hold it. "." and ".." are always found.
  std::function<bool(DosDrive& drive, const DosPath& folder, const DirEntry& entry)> leave_out;
  [[nodiscard]] DosError find_first(std::string_view pattern, uint16_t attributes);
  [[nodiscard]] DosError find_next();

  // AX=4300h, 4301h.
  [[nodiscard]] DosError get_attributes(std::string_view path, uint16_t& attributes);
  [[nodiscard]] DosError set_attributes(std::string_view path, uint16_t attributes);

  // Files by handle.
  [[nodiscard]] DosError open(std::string_view path, OpenMode mode, uint16_t& handle);
  [[nodiscard]] DosError read(uint16_t handle, std::span<uint8_t> into, size_t& count);
  [[nodiscard]] DosError write(uint16_t handle, std::span<const uint8_t> from, size_t& count);
  // AH=42h: the new position from the start of the file in `position`. A
  // position before the start is refused; one past the end is kept, and a
  // read there gives nothing.
  [[nodiscard]] DosError seek(uint16_t handle, SeekOrigin origin, int32_t offset, uint32_t& position);
  [[nodiscard]] DosError close(uint16_t handle);
  // Closes a file without keeping what a replacement wrote (see OpenMode).
  void abandon(uint16_t handle);
  // See DosFile::leaves_other_names; false for a handle that is not open.
  [[nodiscard]] bool leaves_other_names(uint16_t handle);

  // Every replacement opened from now on keeps the old file's date and time.
  void set_replacements_keep_dates(bool on) { replacements_keep_dates_ = on; }

  // AH=2Ah.
  [[nodiscard]] DosDate date() const { return clock_ ? clock_() : DosDate{}; }
  void set_clock(std::function<DosDate()> clock) { clock_ = std::move(clock); }
  // AH=2Ch.
  [[nodiscard]] DosTime time() const { return time_clock_ ? time_clock_() : DosTime{}; }
  void set_time_clock(std::function<DosTime()> clock) { time_clock_ = std::move(clock); }

  // AH=52h: ES:BX of the list of lists; the word at ES:BX-2 is the segment of
  // the first memory control block.
  [[nodiscard]] FarPointer list_of_lists() const { return list_of_lists_; }
  void set_list_of_lists(FarPointer pointer) { list_of_lists_ = pointer; }

  // AH=62h: the segment of this program's own block (its PSP), where DOS
  // loaded it.
  [[nodiscard]] uint16_t program_segment() const { return program_segment_; }
  void set_program_segment(uint16_t segment) { program_segment_ = segment; }

  // The DOS path with its drive letter and the names from the root, as
  // resolve gives them: "\\X.COM" on drive C: is "C:\\X.COM". Empty when
  // the path cannot be resolved.
  [[nodiscard]] std::string full_path(std::string_view path) const;

  // Turns a DOS path into its drive letter and the names from the root:
  // "C:\DOS\X.EXE", "\X", "X" (current directory), "A:X". Letters are upper-
  // cased, "." and ".." are resolved and never lead above the root, and each
  // name is cut to 8.3 as DOS cuts it. Wildcards are kept in the last name only
  // when allow_wildcards is set.
  [[nodiscard]] DosError resolve(std::string_view path, char& letter, DosPath& names,
                                 bool allow_wildcards = false) const;

 private:
  struct Search;
  struct OpenFile;
  struct Join {
    char letter = 0;
    DosPath names;  // the joined path, from the drive's root
    std::unique_ptr<DosDrive> drive;
  };

  DosError fail(DosError error);
  DosError find_from(Search& search);
  // Searches of a drive that goes end with it.
  void forget_searches(const DosDrive* drive);
  std::unique_ptr<DosFile>* file_slot(uint16_t handle);
  DosDrive* drive_for(std::string_view path, char& letter, DosPath& names, DosError& error,
                      bool allow_wildcards = false);
  // The drive a path of a letter lies on, a joined one's where it lies below
  // a join (its names then start below the join), with the join's number.
  DosDrive* route(char letter, DosPath& names, size_t& join) const;

  std::array<std::unique_ptr<DosDrive>, 26> drives_;
  std::array<DosPath, 26> current_dirs_;
  uint8_t current_drive_ = 2;
  std::function<void(uint8_t)> critical_error_handler_;
  FindRecord* dta_ = nullptr;
  std::map<uint32_t, std::unique_ptr<Search>> searches_;
  uint32_t next_search_id_ = 1;
  std::vector<std::unique_ptr<DosFile>> files_;
  std::function<DosDate()> clock_;
  std::function<DosTime()> time_clock_;
  FarPointer list_of_lists_;
  uint16_t program_segment_ = 0;
  bool replacements_keep_dates_ = false;
  std::vector<Join> joins_;  // the last one made last
};

}  // namespace rs
