#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/stop_signals.h"
#include "host/terminal/terminal_guard.h"
#include "platform/dos_exit.h"

namespace rs {

namespace {

constexpr int64_t FRAME_INTERVAL_MS = 33;
constexpr size_t READ_CHUNK = 256;

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The locale's own name: what LC_ALL, LC_CTYPE or LANG says, first one set.
std::string_view asked_locale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

bool names_utf8(std::string_view locale) {
  std::string lower;
  for (const char c : locale) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// Curses writes characters in the encoding of LC_CTYPE, and the terminal
// shows them in the user's locale. A UTF-8 locale that is not installed
// still says that the terminal speaks UTF-8, so C.UTF-8 stands in for it.
bool locale_speaks_utf8() {
  if (std::setlocale(LC_CTYPE, "") != nullptr) return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  return names_utf8(asked_locale()) && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}

[[noreturn]] void terminal_gone() { dos_exit(2, "the terminal went away"); }

bool stop_asked() { return stop_signal_status() != 0; }

}  // namespace

std::unique_ptr<HostTerminal> HostTerminal::open(std::string& error, bool colour) {
  const TerminalLook look{locale_speaks_utf8(), colour};
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("there is no terminal to draw on (") + std::strerror(errno) +
            "); --headless or --batch run without one";
    return nullptr;
  }
  std::FILE* tty = fdopen(fd, "r+");
  if (tty == nullptr) {
    error = std::string("cannot use the terminal: ") + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  install_stop_signals();
  arm_terminal_guard(fd);
  auto screen = TerminalScreen::open(tty, tty, look, error);
  if (!screen) {
    disarm_terminal_guard();
    std::fclose(tty);
    return nullptr;
  }
  set_terminal_restore_sequence(screen->restore_sequence());
  return std::unique_ptr<HostTerminal>(new HostTerminal(tty, std::move(screen)));
}

HostTerminal::HostTerminal(std::FILE* tty, std::unique_ptr<TerminalScreen> screen)
    : tty_(tty),
      fd_(fileno(tty)),
      screen_(std::move(screen)),
      decoder_(escape_delay_from_environment()) {}

HostTerminal::~HostTerminal() {
  screen_.reset();
  disarm_terminal_guard();
  std::fclose(tty_);
}

void HostTerminal::read_input(int timeout_ms) {
  int wait_ms = timeout_ms;
  if (const auto deadline = decoder_.deadline()) {
    const auto until = static_cast<int>(std::max<int64_t>(0, *deadline - now_ms()));
    wait_ms = wait_ms < 0 ? until : std::min(wait_ms, until);
  }
  std::array<pollfd, 3> waits = {
      {{fd_, POLLIN, 0}, {terminal_signal_fd(), POLLIN, 0}, {stop_signal_fd(), POLLIN, 0}}};
  if (poll(waits.data(), waits.size(), wait_ms) > 0 && waits[0].revents != 0) {
    char bytes[READ_CHUNK];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n > 0) {
      decoder_.feed(std::string_view(bytes, static_cast<size_t>(n)), now_ms());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      terminal_gone();
    }
  }
  decoder_.advance(now_ms());
}

void HostTerminal::follow_size() {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    screen_->resize(size.ws_row, size.ws_col);
  }
}

bool HostTerminal::follow_terminal() {
  const TerminalSignals signals = take_terminal_signals();
  if (signals.suspend) suspend();
  // A program that was stopped may find its screen drawn over, and the
  // terminal of another size: it is drawn again whole.
  if (!signals.resized && !signals.suspend && !signals.continued) return false;
  follow_size();
  return true;
}

void HostTerminal::suspend() {
  screen_->leave();
  stop_like_ctrl_z();
  screen_->come_back();
  follow_size();
}

bool HostTerminal::take_suspend_keys() {
  bool any = false;
  while (!decoder_.empty() && decoder_.front() == KEY_CTRL_Z) {
    decoder_.pop();
    suspend();
    any = true;
  }
  return any;
}

void HostTerminal::wait_until_it_fits() {
  follow_terminal();
  while (!screen_->fits() && !stop_asked()) {
    screen_->show_too_small();
    read_input(-1);
    while (!decoder_.empty()) {
      const uint16_t key = decoder_.front();
      decoder_.pop();
      if (key == KEY_CTRL_Z) suspend();
      if (key == KEY_ESC) dos_exit(2, "stopped: the terminal is smaller than 80 x 25");
      if (key == KEY_CTRL_C) dos_exit(CTRL_C_STATUS, "stopped: the terminal is smaller than 80 x 25");
    }
    follow_terminal();
  }
}

void HostTerminal::show(const Video& video) {
  shown_ = &video;
  wait_until_it_fits();
  if (!screen_->fits()) return;
  screen_->draw(video);
  last_draw_ms_ = now_ms();
}

void HostTerminal::show_if_due(const Video& video) {
  if (now_ms() - last_draw_ms_ >= FRAME_INTERVAL_MS) show(video);
}

uint16_t HostTerminal::wait_key() {
  for (;;) {
    if (stop_asked()) return 0;
    const bool redraw = follow_terminal();
    if ((take_suspend_keys() || redraw) && shown_) show(*shown_);
    if (!decoder_.empty()) break;
    read_input(-1);
  }
  const uint16_t key = decoder_.front();
  decoder_.pop();
  return key;
}

uint16_t HostTerminal::peek_key() {
  read_input(0);
  const bool redraw = follow_terminal();
  if ((take_suspend_keys() || redraw) && shown_) show(*shown_);
  return decoder_.empty() ? 0 : decoder_.front();
}

}  // namespace rs
