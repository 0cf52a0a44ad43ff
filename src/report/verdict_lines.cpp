#include "report/verdict_lines.h"

#include <cstdint>

#include "common/message_catalogue.h"
#include "report/report_line.h"

namespace rs {

void report_infected_file(const FileVerdict& verdict) {
  report_line(msg(45), verdict.path, "\n");
  report_line(msg(29), verdict.virus, "\n");
}

// A repaired file's line counts the infections removed.
void report_repair(const RepairOutcome& outcome) {
  const std::string_view line = msg(repair_message(outcome));
  if (outcome.result == RepairOutcome::Result::repaired) {
    report_line(line, static_cast<uint16_t>(outcome.passes), "\n");
  } else if (repair_message(outcome) == MessageName("repair_inside_decoded_image")) {
    report_line(line, outcome.save.image_form, "\n");
  } else {
    report_line(line, "\n");
  }
}

}  // namespace rs
