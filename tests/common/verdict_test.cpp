// What a repair's outcome is called on the result line and in the JSON
// record: one row of the message table for both.
#include <gtest/gtest.h>

#include <string>

#include "common/message_table.h"
#include "common/verdict.h"

namespace rs::test {
namespace {

using Result = RepairOutcome::Result;

struct OutcomeCase {
  const char* what;
  RepairOutcome outcome;
  std::string_view line;  // the name of the result line's text
  std::string reason;
};

RepairOutcome not_written(DosError error, int16_t critical_error = -1, std::string refused = {}) {
  SaveResult save;
  save.error = error;
  save.critical_error = critical_error;
  save.backup_refused = std::move(refused);
  return {Result::not_written, 1, save};
}

TEST(RepairOutcomeWords, EachOutcomeHasItsLineAndItsReason) {
  SaveResult written;
  written.error = DosError::none;
  SaveResult other_names = written;
  other_names.other_names_kept = true;
  RepairOutcome in_imagedisk = not_written(DosError::inside_decoded_image);
  in_imagedisk.save.image_form = "ImageDisk";
  const OutcomeCase cases[] = {
      {"repaired", {Result::repaired, 2, written}, "repair_done", ""},
      {"repaired, other names kept", {Result::repaired, 1, other_names}, "repair_done_other_names",
       "its other names keep the old bytes"},
      {"no repair works", {Result::cannot_repair, 0, {}}, "repair_impossible", "no repair leaves a clean program"},
      {"nothing but the virus", {Result::only_virus, 2, {}}, "repair_only_virus",
       "the file holds nothing but the virus"},
      {"changed since read", not_written(DosError::changed_since_read), "repair_file_changed",
       "the file changed during the scan"},
      {"another program's lock", not_written(DosError::sharing_violation), "repair_file_locked",
       "another program is rewriting it"},
      {"damaged file system", not_written(DosError::damaged_file_system), "repair_file_system_damaged",
       "the file system is damaged there"},
      {"inside an archive", not_written(DosError::inside_archive), "repair_inside_archive",
       "the file lies inside an archive, which is never written"},
      {"inside a decoded image", in_imagedisk, "repair_inside_decoded_image",
       "a disk image kept as ImageDisk is only read"},
      {"no copy of the original", not_written(DosError::original_not_kept, -1, "the disk is full"),
       "repair_original_not_kept", "the original could not be copied to the backup folder: the disk is full"},
      {"refused without a critical error", not_written(DosError::access_denied), "repair_not_written",
       "the drive did not take the new content"},
      {"write-protected", not_written(DosError::general_failure, 0), "repair_not_written",
       "the drive is write-protected"},
      {"not ready", not_written(DosError::general_failure, 2), "repair_not_written", "the drive is not ready"},
      {"another critical error", not_written(DosError::write_fault, 10), "repair_not_written",
       "the drive reported an error"},
  };
  for (const OutcomeCase& c : cases) {
    EXPECT_EQ(MESSAGE_TABLE[repair_message(c.outcome).row()].name, c.line) << c.what;
    EXPECT_EQ(repair_reason(c.outcome), c.reason) << c.what;
  }
}

}  // namespace
}  // namespace rs::test
