#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rs {

// Signature engines beside the program's own tables (YARA rules, ClamAV's
// database), which the host may give: they look at the same bytes the tables
// do, and report what they find. What they look at: a file the walk loaded,
// a boot sector, or the memory.
enum class EngineTarget { file, sector, memory };

// What an engine is told of the bytes it is handed; YARA rules see these as
// external variables.
struct EngineSubject {
  EngineTarget target = EngineTarget::file;
  // A file's DOS path; for a sector the drive ("A:") or the DOS path of the
  // disk image (or its partition, "C:\HD.IMG\PART1"); empty for the memory.
  std::string dos_path;
  // The host file it lies in (a file of a host folder, a disk image, an
  // archive on the host, the memory dump); empty where the host has none.
  std::string host_path;
  // "EXE" (the MZ mark), "COM" (a program's extension without it), "other";
  // "sector" and "memory" for the others.
  std::string kind;
  // Of a sector: "partition" (a hard disk's partition sector), "boot" (the
  // boot sector of a partition), "floppy" (a disk without a partition
  // table); empty for the others.
  std::string sector;
};

// A value of a rule's meta section.
struct EngineMeta {
  enum class Type { text, number, flag };
  std::string name;
  Type type = Type::text;
  std::string text;
  int64_t number = 0;
  bool flag = false;
};

struct EngineMatch {
  std::string engine;  // "YARA", "ClamAV", "clamd"
  std::string name;    // the rule's name, or the signature's
  std::string rule_namespace;  // of a YARA rule
  std::vector<std::string> tags;
  std::vector<EngineMeta> meta;
};

// Why an engine did not look at the bytes: they are more than it takes, or
// it failed (an error, no answer in time).
enum class EngineMissReason { over_limit, failed };

struct EngineMiss {
  std::string engine;
  EngineMissReason reason = EngineMissReason::failed;
  std::string detail;  // in a few words, for the records
};

// What the engines made of one thing: every match, and every engine that
// could not look.
struct EngineAnswer {
  std::vector<EngineMatch> matches;
  std::vector<EngineMiss> misses;

  bool empty() const { return matches.empty() && misses.empty(); }
};

class SignatureEngine {
 public:
  virtual ~SignatureEngine() = default;
  // Adds to `answer` what the engine finds in the bytes, or why it could
  // not look at them.
  virtual void scan(std::span<const uint8_t> bytes, const EngineSubject& subject, EngineAnswer& answer) = 0;
};

}  // namespace rs
