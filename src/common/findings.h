#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/verdict.h"
#include "platform/services/signature_engine.h"

namespace rs {

// Why a file, folder or other thing the run was asked to look at was not
// examined.
enum class NotExamined {
  not_found,       // a path word that names nothing the drive has
  unreadable,      // it could not be opened or read
  changed,         // its length was not what its directory entry said
  too_large,       // a file too big for the file image
  path_too_long,   // its path does not fit the path buffer
  pending_limit,   // a folder left out: 300 subfolder names were already waiting
  no_memory,       // no memory to keep it
  no_such_drive,   // the drive cannot be used
  encrypted,       // a file inside an archive, encrypted
  damaged,         // a container: the rest of it, from where it is damaged
  cut_short,       // a container: the rest of it, from where it expands past its limit
  image_not_read,  // a disk image in a form that is read, but not as this one lies (its
                   // parent is not beside it, it is encrypted, a variant of the form not read)
  engine_limit,    // more bytes than another signature engine takes
  engine_failed,   // another signature engine failed on it, or gave no answer in time
  missing_clusters,  // a folder: the rest of it, from where its clusters lie past the image's end or cannot be read
  unsupported_format,  // a container of a format known but not read (or one part of a multi-volume set)
  unsupported_method,  // a file inside an archive, packed by a method known but not read
  too_deep,        // a container inside as many others as the walk enters
};

enum class Examined { file, folder, path_word, drive, boot_sector, container };

// A file the check examined, with its bytes as they were read (before any
// repair), in the pieces the file image holds them in.
struct ExaminedFile {
  std::string_view path;  // the DOS path as the walk built it
  std::vector<std::span<const uint8_t>> bytes;
  int row = -1;  // the virus table's row that matched; -1 for none
  std::string_view virus;
};

struct BootFind {
  char drive = 0;            // the drive letter of the turn
  uint8_t bios_drive = 0;    // 00h, 01h floppies, 80h the first hard disk
  bool partition_sector = false;  // the partition sector rather than the boot sector
  uint16_t cylinder_sector = 0;   // where it was read, as CX and DX of the BIOS read
  uint16_t head_drive = 0;
  int row = 0;               // the boot-virus table's row
  std::string_view virus;
  // A sector of a disk image the walk met, rather than of the drive: the
  // image's DOS path, or its partition's ("C:\HD.IMG\PART1"), and the byte
  // of the image file the sector lies at, where the file holds it as it is.
  std::string_view image;
  std::optional<uint64_t> byte_offset;
};

struct MemoryWrite {
  uint32_t address = 0;  // linear
  std::vector<uint8_t> bytes;
};

struct ResidentVirus {
  int entry = 0;                  // the memory-signature table's entry
  uint16_t segment = 0;
  std::string_view search;        // which search found it
  std::vector<MemoryWrite> writes;  // what was written to disable it, in order
  std::string_view left_alone;    // why nothing was written, when nothing was
};

struct HitCount {
  bool boot = false;  // a boot-sector virus; a file virus otherwise
  int row = 0;        // the row of its table
  std::string_view virus;
  uint16_t count = 0;
};

// The hits of a rule or signature of another engine.
struct EngineHitCount {
  std::string_view engine;
  std::string_view name;
  uint16_t count = 0;
};

// The counters of one turn, as the summary shows them.
struct TurnSummary {
  char drive = 0;
  uint32_t directories = 0;
  uint32_t files = 0;       // files examined, as the summary shows them
  uint32_t files_seen = 0;  // every file handed to the file check
  uint32_t hidden = 0;
  uint32_t programs = 0;
  uint32_t infected = 0;
  uint16_t boot_infections = 0;
  std::vector<HitCount> hits;
  // Matches of other signature engines, and their hits after the table's.
  uint32_t engine_finds = 0;
  std::vector<EngineHitCount> engine_hits;
};

// A container the walk has left: what it is, how it was read and how many
// files lay in it, at every depth.
struct ContainerLeft {
  std::string_view path;       // its DOS path
  std::string_view listed_as;  // its format as the list of formats names it, or its image form; empty where unknown
  // Why it was not read whole, as its own record of what was not examined
  // says; none when it was.
  std::optional<NotExamined> left_out;
  uint32_t members = 0;   // files the walk handed to the file check inside it
  uint32_t examined = 0;  // of those, the files loaded and matched
};

// What the run finds, told as it happens to whoever wants it (the Linux
// program writes it as JSON Lines); by default nobody listens. Paths are DOS
// paths as the program built them.
class Findings {
 public:
  virtual ~Findings() = default;
  virtual void turn_started(char /*drive*/) {}
  // A listener that wants to hear of every file examined (ExaminedFile)
  // has each one read whole.
  virtual bool wants_examined_files() const { return false; }
  virtual void file_examined(const ExaminedFile&) {}
  // An infected file, once its check and its repair are over.
  virtual void file_infected(const FileVerdict&) {}
  virtual void not_examined(Examined, std::string_view /*path*/, NotExamined) {}
  virtual void boot_infected(const BootFind&) {}
  // With switch R, what the restore of the boot sector told last did: the
  // name of its result line ("boot_restored", "boot_no_clean_copy" ...).
  virtual void boot_restore(MessageName /*result*/) {}
  virtual void resident_found(const ResidentVirus&) {}
  virtual void turn_summary(const TurnSummary&) {}
  // A match of another signature engine (YARA, ClamAV) in a file, a boot
  // sector or the memory; a thing such an engine could not look at.
  virtual void engine_found(const EngineSubject&, const EngineMatch&) {}
  virtual void engine_not_examined(const EngineSubject&, const EngineMiss&) {}
  // An error window the user must acknowledge (a switch the program does not
  // know, a path or a drive it cannot use): its text, without the line end.
  virtual void error_shown(std::string_view /*text*/) {}
  // The walk enters a container (before the test of a disk image's boot
  // sectors), and leaves it, after everything in it and what of it was not
  // examined are told.
  virtual void container_entered(std::string_view /*path*/) {}
  virtual void container_left(const ContainerLeft&) {}
};

// Short names of the values, as records name them: "too_large", "folder",
// "not_written".
std::string_view name_of(NotExamined why);
std::string_view name_of(Examined what);
std::string_view name_of(RepairOutcome::Result result);

// Who listens; set for the run by whoever made the program state.
struct FindingsState {
  Findings* listener = nullptr;
};

// The listener of the run, or one that ignores everything.
Findings& findings();

}  // namespace rs
