#include "common/verdict.h"

namespace rs {

namespace {

// A repaired copy that could not be written: which text says why.
MessageName not_written_message(DosError error) {
  switch (error) {
    case DosError::changed_since_read: return "repair_file_changed";
    case DosError::sharing_violation: return "repair_file_locked";
    case DosError::damaged_file_system: return "repair_file_system_damaged";
    case DosError::original_not_kept: return "repair_original_not_kept";
    case DosError::inside_archive: return "repair_inside_archive";
    case DosError::inside_decoded_image: return "repair_inside_decoded_image";
    case DosError::inside_backup_folder: return "repair_inside_backup_folder";
    default: return "repair_not_written";
  }
}

// Where the drive said no more than that it did not write, the critical
// error it gave says why.
ReasonName drive_reason(int16_t critical_error) {
  switch (critical_error) {
    case -1: return "repair_not_written";
    case 0: return "drive_write_protected";
    case 2: return "drive_not_ready";
    default: return "drive_error";
  }
}

}  // namespace

MessageName repair_message(const RepairOutcome& outcome) {
  switch (outcome.result) {
    case RepairOutcome::Result::repaired:
      if (outcome.save.other_names_kept) return "repair_done_other_names";
      return "repair_done";
    case RepairOutcome::Result::cannot_repair: return "repair_impossible";
    case RepairOutcome::Result::only_virus: return "repair_only_virus";
    case RepairOutcome::Result::not_written: break;
  }
  return not_written_message(outcome.save.error);
}

std::string repair_reason(const RepairOutcome& outcome) {
  const MessageName message = repair_message(outcome);
  if (message == MessageName("repair_not_written")) {
    return std::string(reason_text(drive_reason(outcome.save.critical_error)));
  }
  std::string reason(MESSAGE_TABLE[message.row()].reason);
  if (message == MessageName("repair_original_not_kept")) return reason + ": " + outcome.save.backup_refused;
  if (message == MessageName("repair_inside_decoded_image")) reason.replace(reason.find("%s"), 2, outcome.save.image_form);
  return reason;
}

}  // namespace rs
