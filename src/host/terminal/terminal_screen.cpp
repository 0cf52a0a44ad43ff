#include "host/terminal/terminal_screen.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "host/terminal/narrow_glyphs.h"
#include "platform/cp437.h"

#if defined(__SANITIZE_ADDRESS__)
// When newterm() refuses an unknown terminal type, curses keeps the block it
// had made for it and offers no call that frees it: not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:new_prescr\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace rs {

namespace {

constexpr int CURSES_COLOUR_SCALE = 1000;
constexpr int DIRECT_RGB_COLOURS = 1 << 24;

// The xterm alternate screen, for terminal types whose description has none:
// terminals that do not know it ignore it.
constexpr const char* ALTERNATE_SCREEN_ON = "\x1b[?1049h";
constexpr const char* ALTERNATE_SCREEN_OFF = "\x1b[?1049l";

struct Paint {
  attr_t attributes = A_NORMAL;
  short pair = 0;
};

// One code-page-437 character as curses draws it.
struct Glyph {
  wchar_t character = L' ';
  attr_t attributes = A_NORMAL;
};

using GlyphTable = std::array<Glyph, 256>;

GlyphTable unicode_glyphs() {
  GlyphTable glyphs{};
  for (int code = 0; code < 256; ++code) {
    const char32_t unicode = cp437_to_unicode(static_cast<uint8_t>(code));
    glyphs[code].character = unicode == U'\0' ? L' ' : static_cast<wchar_t>(unicode);
  }
  return glyphs;
}

// Needs the terminal's description: curses maps the line-drawing letters to
// what the terminal has, or to ASCII where it has none.
GlyphTable narrow_glyphs() {
  GlyphTable glyphs{};
  for (int code = 0; code < 256; ++code) {
    const NarrowGlyph narrow = narrow_glyph(static_cast<uint8_t>(code));
    const chtype shown = narrow.line_drawing ? NCURSES_ACS(narrow.character)
                                             : static_cast<chtype>(static_cast<unsigned char>(narrow.character));
    glyphs[code] = {static_cast<wchar_t>(shown & A_CHARTEXT), static_cast<attr_t>(shown & A_ATTRIBUTES)};
  }
  return glyphs;
}

// A terminfo string without its padding ("$<5>"), which only curses' own
// output routine understands.
std::string without_padding(const char* capability) {
  std::string text;
  if (capability == nullptr || capability == reinterpret_cast<const char*>(-1)) return text;
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      while (*p != '\0' && *p != '>') ++p;
      if (*p == '\0') break;
      continue;
    }
    text += *p;
  }
  return text;
}

std::string capability(const char* name) { return without_padding(tigetstr(name)); }

// Where the terminal does not know the alternate screen, the last screen is
// at least cleared away.
std::string leave_alternate_screen() { return capability("clear") + ALTERNATE_SCREEN_OFF; }

std::vector<std::string> wrap_words(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::istringstream words(text);
  std::string word;
  std::string line;
  while (words >> word) {
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

struct TerminalScreen::State {
  SCREEN* screen = nullptr;
  std::FILE* out = nullptr;
  GlyphTable glyphs{};
  bool own_alternate_screen = false;
  int top = 0;  // where the 80 x 25 screen starts on the terminal
  int left = 0;
  ColourDepth depth = ColourDepth::none;
  bool palette_changed = false;
  std::map<std::pair<int, int>, short> pairs;
  short next_pair = 1;
  std::array<std::optional<Paint>, 256> colour_paints;
  std::array<std::optional<Paint>, 256> mono_paints;
  std::array<uint8_t, VIDEO_BUFFER_BYTES> last_frame{};
  bool frame_valid = false;
  int cursor_visibility = -1;

  void start_colours();
  void centre();
  short pair_for(int fg, int bg);
  Paint paint(uint8_t attribute, bool mono_adapter);
  void draw_row(const Video& video, int row);
  void place_cursor(const Video& video);
};

void TerminalScreen::State::start_colours() {
  if (!has_colors() || start_color() == ERR) return;
  const bool direct = tigetflag("RGB") > 0 && COLORS >= DIRECT_RGB_COLOURS;
  depth = choose_colour_depth(COLORS, COLOR_PAIRS, can_change_color(), direct);
  if (depth != ColourDepth::vga_palette) return;
  for (int colour = 0; colour < 16; ++colour) {
    const Rgb rgb = VGA_PALETTE[colour];
    // Rounded up, so that curses' own conversion back to 0-255 gives the value again.
    auto scale = [](uint8_t v) { return (v * CURSES_COLOUR_SCALE + 254) / 255; };
    if (init_extended_color(VGA_PALETTE_BASE + colour, scale(rgb.r), scale(rgb.g), scale(rgb.b)) ==
        ERR) {
      depth = ColourDepth::xterm256;
      return;
    }
    palette_changed = true;
  }
}

void TerminalScreen::State::centre() {
  top = std::max(0, (LINES - VIDEO_ROWS) / 2);
  left = std::max(0, (COLS - VIDEO_COLUMNS) / 2);
}

// Colour pairs are made as attributes first need them. Pair 0 is the
// terminal's own default colours (dark on light in some themes), so it serves
// only when the terminal has no pairs left.
short TerminalScreen::State::pair_for(int fg, int bg) {
  if (fg < 0) return 0;
  const auto found = pairs.find({fg, bg});
  if (found != pairs.end()) return found->second;
  if (next_pair >= COLOR_PAIRS || init_extended_pair(next_pair, fg, bg) == ERR) return 0;
  pairs[{fg, bg}] = next_pair;
  return next_pair++;
}

Paint TerminalScreen::State::paint(uint8_t attribute, bool mono_adapter) {
  auto& cached = (mono_adapter ? mono_paints : colour_paints)[attribute];
  if (cached) return *cached;
  const CellLook look = cell_look(attribute, depth, mono_adapter);
  Paint p;
  if (look.bold) p.attributes |= A_BOLD;
  if (look.blink) p.attributes |= A_BLINK;
  if (look.underline) p.attributes |= A_UNDERLINE;
  if (look.reverse) p.attributes |= A_REVERSE;
  p.pair = pair_for(look.fg, look.bg);
  cached = p;
  return p;
}

void TerminalScreen::State::draw_row(const Video& video, int row) {
  const auto buffer = video.buffer();
  const bool mono_adapter = video.mode() == 7;
  std::array<cchar_t, VIDEO_COLUMNS> run{};
  int run_start = 0;
  int run_length = 0;
  auto flush = [&] {
    if (run_length > 0) mvwadd_wchnstr(stdscr, top + row, left + run_start, run.data(), run_length);
    run_length = 0;
  };
  for (int col = 0; col < VIDEO_COLUMNS; ++col) {
    const int cell = (row * VIDEO_COLUMNS + col) * 2;
    const bool changed = !frame_valid || last_frame[cell] != buffer[cell] ||
                         last_frame[cell + 1] != buffer[cell + 1];
    if (!changed) {
      flush();
      continue;
    }
    if (run_length == 0) run_start = col;
    const Paint p = paint(buffer[cell + 1], mono_adapter);
    const Glyph& glyph = glyphs[buffer[cell]];
    const wchar_t text[2] = {glyph.character, L'\0'};
    setcchar(&run[run_length++], text, p.attributes | glyph.attributes, p.pair, nullptr);
  }
  flush();
}

void TerminalScreen::State::place_cursor(const Video& video) {
  const bool visible = !video.cursor_hidden() && video.cursor_row() < VIDEO_ROWS &&
                       video.cursor_col() < VIDEO_COLUMNS;
  if (visible) wmove(stdscr, top + video.cursor_row(), left + video.cursor_col());
  const int visibility = visible ? 1 : 0;
  if (visibility != cursor_visibility) {
    curs_set(visibility);
    cursor_visibility = visibility;
  }
}

TerminalScreen::TerminalScreen(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<TerminalScreen> TerminalScreen::open(std::FILE* out, std::FILE* in,
                                                     const TerminalLook& look, std::string& error) {
  SCREEN* screen = newterm(nullptr, out, in);
  if (screen == nullptr) {
    const char* term = std::getenv("TERM");
    error = term ? "the terminal type '" + std::string(term) + "' is not known on this system"
                 : "TERM is not set, so the terminal type is not known";
    return nullptr;
  }
  set_term(screen);
  if (capability("cup").empty()) {
    const char* name = termname();
    error = "the terminal type '" + std::string(name ? name : "") +
            "' cannot place the cursor, so it cannot show the screen; --headless or --batch run "
            "without a terminal";
    endwin();
    delscreen(screen);
    return nullptr;
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  auto state = std::make_unique<State>();
  state->screen = screen;
  state->out = out;
  state->glyphs = look.utf8 ? unicode_glyphs() : narrow_glyphs();
  // Without a full-screen mode of its own the terminal would keep the last
  // screen after the run instead of what the shell showed before it.
  state->own_alternate_screen = capability("smcup").empty();
  if (state->own_alternate_screen) {
    // Straight to the terminal: curses has drawn nothing yet.
    std::fputs(ALTERNATE_SCREEN_ON, out);
    std::fflush(out);
  }
  if (look.colour) state->start_colours();
  state->centre();
  return std::unique_ptr<TerminalScreen>(new TerminalScreen(std::move(state)));
}

TerminalScreen::~TerminalScreen() {
  leave();
  delscreen(state_->screen);
}

void TerminalScreen::leave() {
  set_term(state_->screen);
  endwin();
  if (state_->own_alternate_screen) std::fputs(leave_alternate_screen().c_str(), state_->out);
  std::fflush(state_->out);
}

// The terminal's modes come back at once, so that keys typed before the
// next draw are not echoed; curses enters its full-screen mode again at that
// draw.
void TerminalScreen::come_back() {
  reset_prog_mode();
  if (state_->own_alternate_screen) {
    std::fputs(ALTERNATE_SCREEN_ON, state_->out);
    std::fflush(state_->out);
  }
  clearok(curscr, TRUE);
  state_->frame_valid = false;
  state_->cursor_visibility = -1;
}

int TerminalScreen::rows() const { return LINES; }
int TerminalScreen::columns() const { return COLS; }
ColourDepth TerminalScreen::depth() const { return state_->depth; }

void TerminalScreen::resize(int rows, int columns) {
  resize_term(rows, columns);
  clearok(curscr, TRUE);
  state_->centre();
  state_->frame_valid = false;
}

void TerminalScreen::draw(const Video& video) {
  if (!state_->frame_valid) werase(stdscr);
  for (int row = 0; row < VIDEO_ROWS; ++row) state_->draw_row(video, row);
  const auto buffer = video.buffer();
  std::copy(buffer.begin(), buffer.end(), state_->last_frame.begin());
  state_->frame_valid = true;
  state_->place_cursor(video);
  wrefresh(stdscr);
}

void TerminalScreen::show_too_small() {
  const std::array<std::string, 3> paragraphs = {
      "The terminal is " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".",
      "retroscan needs " + std::to_string(VIDEO_COLUMNS) + " x " + std::to_string(VIDEO_ROWS) +
          " or more.",
      "Enlarge it to go on, or press Esc to stop.",
  };
  std::vector<std::string> lines;
  for (const auto& paragraph : paragraphs) {
    for (auto& line : wrap_words(paragraph, COLS)) lines.push_back(std::move(line));
  }
  werase(stdscr);
  const int top = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
  for (size_t i = 0; i < lines.size() && top + static_cast<int>(i) < LINES; ++i) {
    const int left = std::max(0, (COLS - static_cast<int>(lines[i].size())) / 2);
    mvwaddnstr(stdscr, top + static_cast<int>(i), left, lines[i].c_str(), COLS - left);
  }
  state_->frame_valid = false;
  curs_set(0);
  state_->cursor_visibility = 0;
  wrefresh(stdscr);
}

std::string TerminalScreen::restore_sequence() const {
  std::string sequence = capability("sgr0") + capability("op");
  if (state_->palette_changed) sequence += capability("oc");
  sequence += capability("cnorm");
  return sequence + (state_->own_alternate_screen ? leave_alternate_screen() : capability("rmcup"));
}

}  // namespace rs
