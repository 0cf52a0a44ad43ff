#include "common/findings.h"

#include "common/part_state.h"

namespace rs {

std::string_view name_of(NotExamined why) {
  switch (why) {
    case NotExamined::not_found: return "not_found";
    case NotExamined::unreadable: return "unreadable";
    case NotExamined::changed: return "changed";
    case NotExamined::too_large: return "too_large";
    case NotExamined::path_too_long: return "path_too_long";
    case NotExamined::pending_limit: return "pending_limit";
    case NotExamined::no_memory: return "no_memory";
    case NotExamined::no_such_drive: return "no_such_drive";
    case NotExamined::encrypted: return "encrypted";
    case NotExamined::damaged: return "damaged";
    case NotExamined::cut_short: return "cut_short";
    case NotExamined::image_not_read: return "image_not_read";
    case NotExamined::engine_limit: return "engine_limit";
    case NotExamined::engine_failed: return "engine_failed";
    case NotExamined::missing_clusters: return "missing_clusters";
    case NotExamined::unsupported_format: return "unsupported_format";
    case NotExamined::unsupported_method: return "unsupported_method";
    case NotExamined::too_deep: return "too_deep";
  }
  return "unknown";
}

std::string_view name_of(Examined what) {
  switch (what) {
    case Examined::file: return "file";
    case Examined::folder: return "folder";
    case Examined::path_word: return "path_word";
    case Examined::drive: return "drive";
    case Examined::boot_sector: return "boot_sector";
    case Examined::container: return "container";
  }
  return "unknown";
}

std::string_view name_of(RepairOutcome::Result result) {
  switch (result) {
    case RepairOutcome::Result::repaired: return "repaired";
    case RepairOutcome::Result::cannot_repair: return "cannot_repair";
    case RepairOutcome::Result::not_written: return "not_written";
    case RepairOutcome::Result::only_virus: return "only_virus";
  }
  return "unknown";
}

Findings& findings() {
  static Findings nobody;
  if (!PartState<FindingsState>::exists()) return nobody;
  Findings* listener = PartState<FindingsState>::current().listener;
  return listener ? *listener : nobody;
}

}  // namespace rs
