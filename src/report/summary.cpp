#include "report/summary.h"

#include <array>
#include <utility>

#include "common/message_catalogue.h"
#include "common/options.h"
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
constexpr int HIT_LINES_PER_PAGE = 17;
constexpr std::string_view LINE_FEED = "\n";
constexpr std::string_view HEADING = "\n%s\n\n";

using CountLine = std::pair<int, FormatArg>;  // message, count

std::array<CountLine, 6> count_lines(const ScanTallies& tallies) {
  return {{{16, tallies.directories},
           {17, tallies.files},
           {18, tallies.hidden},
           {19, tallies.programs},
           {54, tallies.infected},
           {55, tallies.boot_infections}}};
}

void count_lines_show(const ScanTallies& tallies) {
  for (const auto& [message, count] : count_lines(tallies)) window_printf(msg(message), count, LINE_FEED);
  for (const Channel channel : {Channel::printer, Channel::report_file}) {
    for (const auto& [message, count] : count_lines(tallies)) {
      channel_write(channel, msg(message), count, LINE_FEED);
    }
  }
}

// Every virus with hits, file viruses first, a key between pages of 17 lines.
void hit_list_show(const ScanTallies& tallies) {
  window_open(WindowName::hit_list, msg(MSG_HIT_LIST_TITLE));
  window_caption(msg(MSG_PRESS_A_KEY));
  window_goto(0, 1);
  channels_write(HEADING, msg(MSG_HIT_LIST_TITLE));
  int lines = 0;
  for (const VirusHit& hit : tallies.hits) {
    if (hit.count == 0) continue;
    if (lines == HIT_LINES_PER_PAGE) {
      lines = 0;
      read_key();
    }
    window_printf("%s", hit.name);
    window_printf(msg(MSG_HIT_COUNT), hit.count, LINE_FEED);
    ++lines;
    for (const Channel channel : {Channel::printer, Channel::report_file}) {
      channel_write(channel, "%s", hit.name);
      channel_write(channel, msg(MSG_HIT_COUNT), hit.count, LINE_FEED);
    }
  }
  read_key();
  window_close();
}

}  // namespace

void show_summary() {
  window_open(WindowName::summary, msg(MSG_SUMMARY_TITLE));
  window_goto(0, 1);
  channels_write(HEADING, msg(MSG_SUMMARY_TITLE));
  auto& tallies = scan_tallies();
  // Without all files only program files were examined: that is the count shown.
  if (!scan_options().all_files) tallies.files = tallies.programs;
  count_lines_show(tallies);
  if (tallies.infected != 0 || tallies.boot_infections != 0) {
    hit_list_show(tallies);
  } else {
    window_caption(msg(MSG_PRESS_A_KEY));
    read_key();
  }
  window_close();
}

}  // namespace rs
