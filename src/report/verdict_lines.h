#pragma once

#include "common/verdict.h"

namespace rs {

// The result lines of an infected file: the file and the virus found in it,
// then, with switch R, what became of its repair.
void report_infected_file(const FileVerdict& verdict);
void report_repair(const RepairOutcome& outcome);

}  // namespace rs
