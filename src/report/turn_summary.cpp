#include "report/turn_summary.h"

#include "common/findings.h"
#include "common/options.h"
#include "report/tallies.h"

namespace rs {

// The counters as the summary shows them: with only program files examined,
// the files examined are the program files.
void tell_turn_summary(char drive) {
  const ScanTallies& tallies = scan_tallies();
  TurnSummary summary;
  summary.drive = drive;
  summary.directories = tallies.directories;
  summary.files = scan_options().all_files ? tallies.files : tallies.programs;
  summary.files_seen = tallies.files;
  summary.hidden = tallies.hidden;
  summary.programs = tallies.programs;
  summary.infected = tallies.infected;
  summary.boot_infections = tallies.boot_infections;
  for (int i = 0; i < VIRUS_HIT_COUNT; ++i) {
    const VirusHit& hit = tallies.hits[i];
    if (hit.count == 0) continue;
    const bool boot = i >= FIRST_BOOT_HIT;
    summary.hits.push_back({boot, boot ? i - FIRST_BOOT_HIT : i, hit.name, hit.count});
  }
  summary.engine_finds = tallies.engine_finds;
  for (const EngineHit& hit : tallies.engine_hits) summary.engine_hits.push_back({hit.engine, hit.name, hit.count});
  findings().turn_summary(summary);
}

}  // namespace rs
