#include "report/summary.h"

#include <utility>
#include <vector>

#include "common/message_catalogue.h"
#include "common/options.h"
#include "common/report_streams.h"
#include "platform/pc.h"
#include "report/report_line.h"
#include "report/tallies.h"
#include "ui/screen.h"
#include "ui/window_layouts.h"

namespace rs {

namespace {

constexpr int MSG_SUMMARY_TITLE = 15;
constexpr int MSG_HIT_LIST_TITLE = 58;
constexpr int MSG_HIT_COUNT = 59;
constexpr int MSG_PRESS_A_KEY = 96;
constexpr size_t ROWS_FOR_COUNTS = 6;  // the count lines the summary window has rows for
constexpr int HIT_LINES_PER_PAGE = 17;
constexpr std::string_view LINE_FEED = "\n";
constexpr std::string_view HEADING = "\n%s\n\n";

using CountLine = std::pair<std::string_view, FormatArg>;  // format, count

// With switch R boot sectors may have been restored: a line counts them. A
// run with other signature engines has a line for their finds.
std::vector<CountLine> count_lines(const ScanTallies& tallies) {
  std::vector<CountLine> lines = {{msg(16), tallies.directories},
                                  {msg(17), tallies.files},
                                  {msg(18), tallies.hidden},
                                  {msg(19), tallies.programs},
                                  {msg(54), tallies.infected},
                                  {msg(55), tallies.boot_infections}};
  if (scan_options().repair) lines.emplace_back(msg("summary_boot_restores"), tallies.boot_restores);
  if (pc().host.engines_asked()) lines.emplace_back(msg("summary_engine_finds"), tallies.engine_finds);
  return lines;
}

void count_lines_show(const std::vector<CountLine>& lines) {
  for (const auto& [format, count] : lines) window_printf(format, count, LINE_FEED);
  for (const Channel channel : {Channel::printer, Channel::report_file}) {
    for (const auto& [format, count] : lines) channel_write(channel, format, count, LINE_FEED);
  }
}

// One line of the hit list: a key first when a page of 17 lines is full.
void hit_line_show(std::string_view name, uint16_t count, int& lines) {
  if (lines == HIT_LINES_PER_PAGE) {
    lines = 0;
    read_key();
  }
  window_printf("%s", name);
  window_printf(msg(MSG_HIT_COUNT), count, LINE_FEED);
  ++lines;
  for (const Channel channel : {Channel::printer, Channel::report_file}) {
    channel_write(channel, "%s", name);
    channel_write(channel, msg(MSG_HIT_COUNT), count, LINE_FEED);
  }
}

// Every virus with hits, file viruses first, then the rules and signatures
// of other engines, a key between pages of 17 lines.
void hit_list_show(const ScanTallies& tallies) {
  window_open(WindowName::hit_list, msg(MSG_HIT_LIST_TITLE));
  window_caption(msg(MSG_PRESS_A_KEY));
  window_goto(0, 1);
  channels_write(HEADING, msg(MSG_HIT_LIST_TITLE));
  int lines = 0;
  for (const VirusHit& hit : tallies.hits) {
    if (hit.count != 0) hit_line_show(hit.name, hit.count, lines);
  }
  for (const EngineHit& hit : tallies.engine_hits) {
    hit_line_show(format(msg("engine_hit"), hit.name, hit.engine), hit.count, lines);
  }
  read_key();
  window_close();
}

}  // namespace

void show_summary() {
  auto& tallies = scan_tallies();
  // Without all files only program files were examined: that is the count shown.
  if (!scan_options().all_files) tallies.files = tallies.programs;
  const std::vector<CountLine> lines = count_lines(tallies);
  WindowLayout layout = window_layout(WindowName::summary);
  layout.height = static_cast<int16_t>(layout.height + (lines.size() - ROWS_FOR_COUNTS));
  window_open(layout, msg(MSG_SUMMARY_TITLE));
  window_goto(0, 1);
  const ChannelsTogether one_summary;
  channels_write(HEADING, msg(MSG_SUMMARY_TITLE));
  count_lines_show(lines);
  if (tallies.infected != 0 || tallies.boot_infections != 0 || tallies.engine_finds != 0) {
    hit_list_show(tallies);
  } else {
    window_caption(msg(MSG_PRESS_A_KEY));
    read_key();
  }
  window_close();
}

}  // namespace rs
