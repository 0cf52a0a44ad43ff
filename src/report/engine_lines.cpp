#include "report/engine_lines.h"

#include <algorithm>

#include "common/findings.h"
#include "common/message_catalogue.h"
#include "common/options.h"
#include "report/report_line.h"
#include "report/tallies.h"

namespace rs {

namespace {

constexpr std::string_view LINE_FEED = "\n";
constexpr size_t DRIVE_WORD = 2;  // "A:", a drive's own sectors

void report_heading(const EngineSubject& subject) {
  switch (subject.target) {
    case EngineTarget::file:
      report_line(msg(45), subject.dos_path, LINE_FEED);
      return;
    case EngineTarget::sector:
      if (subject.dos_path.size() == DRIVE_WORD) {
        report_line(msg(42), subject.dos_path[0], LINE_FEED);
      } else {
        report_line(msg("image_boot_infected"), subject.dos_path, LINE_FEED);
      }
      return;
    case EngineTarget::memory:
      report_line(msg("memory_infected"), LINE_FEED);
      return;
  }
}

void report_miss(const EngineSubject& subject, const EngineMiss& miss) {
  if (subject.target == EngineTarget::memory) {
    report_line(msg("memory_engine_not_examined"), miss.engine, LINE_FEED);
  } else {
    report_line(msg("engine_not_examined"), miss.engine, subject.dos_path, LINE_FEED);
  }
}

void count_match(const EngineMatch& match) {
  auto& tallies = scan_tallies();
  tallies.engine_finds += 1;
  auto& hits = tallies.engine_hits;
  auto hit = std::find_if(hits.begin(), hits.end(), [&match](const EngineHit& h) {
    return h.engine == match.engine && h.name == match.name;
  });
  if (hit == hits.end()) hit = hits.insert(hits.end(), EngineHit{match.engine, match.name, 0});
  hit->count += 1;
}

}  // namespace

void report_engine_answer(const EngineSubject& subject, const EngineAnswer& answer, bool named_already) {
  if (!answer.matches.empty() && !named_already) report_heading(subject);
  for (const EngineMatch& match : answer.matches) {
    report_line(msg("engine_found"), match.name, match.engine, LINE_FEED);
    count_match(match);
  }
  // Switch R repairs files and restores boot sectors, for the table's finds
  // alone.
  if (!answer.matches.empty() && subject.target != EngineTarget::memory && scan_options().repair) {
    report_line(msg("engine_not_repaired"), LINE_FEED);
  }
  for (const EngineMiss& miss : answer.misses) report_miss(subject, miss);
}

void tell_engine_answer(const EngineSubject& subject, const EngineAnswer& answer) {
  for (const EngineMatch& match : answer.matches) findings().engine_found(subject, match);
  for (const EngineMiss& miss : answer.misses) findings().engine_not_examined(subject, miss);
}

}  // namespace rs
