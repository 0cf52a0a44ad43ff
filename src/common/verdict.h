#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/message_table.h"
#include "platform/dos_types.h"

namespace rs {

// How the rewrite of a repaired file ended.
struct SaveResult {
  // The drive's answer: none when the new content took the file's place.
  DosError error = DosError::general_failure;
  // The critical-error code the drive gave from the rewrite's open on (the
  // file-write prompt's, when it gave up); -1 for none.
  int16_t critical_error = -1;
  // Where the copy of the original kept first went (empty for none), or why
  // the copy asked for could not be made.
  std::string backup;
  std::string backup_refused;
  // The file has other names (hard links), and they keep the old bytes.
  bool other_names_kept = false;
  // The form of the disk image the file lies in, when the image is only read
  // because it is kept in that form ("ImageDisk").
  std::string image_form;

  bool written() const { return error == DosError::none; }
};

// What became of the repair of an infected file (switch R).
struct RepairOutcome {
  // only_virus: the repair would leave nothing of the file, which is left as
  // it was.
  enum class Result { repaired, cannot_repair, not_written, only_virus };
  Result result = Result::cannot_repair;
  int passes = 0;   // infections removed
  SaveResult save;  // the rewrite, for a file that was to be written
};

// The verdict on an infected file, made by its check, its repair and its
// rewrite: the result lines are written from it, and the findings' listener
// hears it once its check is over.
struct FileVerdict {
  std::string path;        // the DOS path as the walk built it
  int row = 0;             // the virus table's row that matched
  std::string_view virus;  // that row's virus name
  std::optional<RepairOutcome> repair;
};

// The result line of a repair's outcome.
MessageName repair_message(const RepairOutcome& outcome);
// Why the repair came to that end, in a few words, as the JSON record gives
// it; empty for a file repaired without more to say.
std::string repair_reason(const RepairOutcome& outcome);

}  // namespace rs
