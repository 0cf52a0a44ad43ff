#include "report/tallies.h"

#include "common/message_catalogue.h"
#include "common/part_state.h"

namespace rs {

namespace {

constexpr int FIRST_VIRUS_NAME = 104;  // file viruses 104 to 176, boot viruses 177 to 183

}  // namespace

ScanTallies& scan_tallies() { return PartState<ScanTallies>::current(); }

void reset_tallies() {
  auto& tallies = scan_tallies();
  tallies.directories = 0;
  tallies.files = 0;
  tallies.hidden = 0;
  tallies.programs = 0;
  tallies.infected = 0;
  tallies.found_boot_infections = 0;
}

void reset_hits() {
  auto& hits = scan_tallies().hits;
  for (int i = 0; i < VIRUS_HIT_COUNT; ++i) hits[i] = VirusHit{msg(FIRST_VIRUS_NAME + i), 0};
  scan_tallies().engine_finds = 0;
  scan_tallies().engine_hits.clear();
}

}  // namespace rs
