#pragma once

#include "report/turn_results.h"
#include "report/memory_engines.h"
#include "report/tallies.h"
#include "ui/ui_parts.h"

namespace rs {

// The program's state up to the report (see CommonParts).
struct ReportParts : UiParts {
  PartState<ScanTallies> tallies;
  PartState<TurnResults> results;
  PartState<MemoryEngineState> memory_engines;
};

}  // namespace rs
