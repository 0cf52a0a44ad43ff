/*
 * Drives a program inside a tmux server of its own by running one tmux command per operation. The
 * constructor writes a config, starts a detached session whose shell wrapper runs the program, and
 * records whether that worked. Reads capture the pane as text, and the waits poll those captures.
 * Exit status and terminal modes are parsed from the line the wrapper prints last, so both need
 * the pane to outlive the program. The destructor ends the server before deleting its files.
 */
#include "support/tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <thread>
#include <utility>

#include "support/process.h"

namespace rs::test {

namespace {

constexpr std::chrono::milliseconds POLL_INTERVAL{50};
constexpr const char* TARGET = "main";
constexpr const char* EXIT_MARK = "--- exit ";

// tmux must treat the pane as UTF-8 whatever locale the tests run in.
const std::vector<std::string> TMUX_ENVIRONMENT = {"LC_ALL=C.UTF-8", "TMUX"};

// The process id separates test programs running side by side, the counter separates sessions
// within one. The name serves as socket name, config file name and stem of the go channel.
std::string unique_name() {
  static std::atomic<int> counter{0};
  return "retroscan-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Tests the condition before looking at the clock, so even a zero timeout gets one try. A slow
// condition can overrun the timeout, as the clock is read only between tries.
template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
  return true;
}

}  // namespace

bool TmuxSession::available() {
  return run_process({"tmux", "-V"}, {{}, TMUX_ENVIRONMENT}).status == 0;
}

TmuxSession::TmuxSession(const std::vector<std::string>& command, Options options)
    : socket_(unique_name()) {
  config_ = "/tmp/" + socket_ + ".conf";
  // The temporary stream closes at the end of this statement, so the config is complete on disk
  // before tmux reads it.
  std::ofstream(config_) << "set -g remain-on-exit on\n"
                         << "set -g status off\n"
                         << "set -g default-terminal \"" << options.term << "\"\n";
  std::vector<std::string> start = {"new-session", "-d", "-s", TARGET,
                                    "-x", std::to_string(options.columns),
                                    "-y", std::to_string(options.rows)};
  if (!options.directory.empty()) {
    start.push_back("-c");
    start.push_back(options.directory);
  }
  for (const auto& entry : options.environment) {
    start.push_back("-e");
    start.push_back(entry);
  }
  // The program runs under a shell that reports, once the program has ended,
  // its exit status and the terminal's modes as it left them: tmux sometimes
  // leaves an ended program unreaped for a long time, and so without a status.
  // A recorded program first waits until the recording runs, so nothing is missed.
  const std::string go = socket_ + "-go";
  const std::string wait = options.output_file.empty() ? "" : "tmux -L " + socket_ + " wait-for " + go + " && ";
  // The status is saved first, because stty would overwrite $?. Putting each stty word on its own
  // line lets grep -x match whole words: "echo" passes, "echoe" does not. The final "sh" becomes
  // $0, so the command's words arrive as "$@" without being split or expanded again.
  start.insert(start.end(), {"sh", "-c", wait + "\"$@\"; status=$?; modes=$(stty -a | tr -s ' ;\\n' '\\n\\n\\n' | "
                                             "grep -x -e -isig -e isig -e -icanon -e icanon -e -echo -e echo | "
                                             "tr '\\n' ' '); echo \"" + std::string(EXIT_MARK) +
                                             "$status; terminal modes: $modes\"",
                             "sh"});
  start.insert(start.end(), command.begin(), command.end());
  started_ = run_process(tmux(start), {{}, TMUX_ENVIRONMENT}).status == 0;
  // Asked while the server lives, since the destructor needs the path after killing it.
  if (started_) socket_path_ = pane_value("#{socket_path}");
  if (started_ && !options.output_file.empty()) {
    // The pipe must be attached before the go signal, or the program's first output would escape
    // the recording.
    run({"pipe-pane", "-t", TARGET, "cat > '" + options.output_file + "'"});
    run({"wait-for", "-S", go});
  }
}

TmuxSession::~TmuxSession() {
  run({"kill-server"});
  if (!socket_path_.empty()) std::remove(socket_path_.c_str());  // tmux may leave it behind
  std::remove(config_.c_str());
}

std::vector<std::string> TmuxSession::tmux(std::vector<std::string> arguments) const {
  std::vector<std::string> command = {"tmux", "-u", "-L", socket_, "-f", config_};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// Returns standard output only; the exit status of the tmux call is dropped.
std::string TmuxSession::run(std::vector<std::string> arguments) const {
  return run_process(tmux(std::move(arguments)), {{}, TMUX_ENVIRONMENT}).out;
}

std::string TmuxSession::screen() const { return run({"capture-pane", "-p", "-t", TARGET}); }

std::string TmuxSession::styled_screen() const {
  return run({"capture-pane", "-p", "-e", "-t", TARGET});
}

// "-S -" starts at the oldest history line, and -J joins wrapped lines so that a search can match
// across the pane's edge.
std::string TmuxSession::transcript() const {
  return run({"capture-pane", "-p", "-J", "-S", "-", "-t", TARGET});
}

bool TmuxSession::wait_for(std::string_view text, Timeout timeout) const {
  return wait_until([&] { return transcript().find(text) != std::string::npos; }, timeout);
}

// Looks at the screen alone, because text that scrolled away stays in the transcript.
bool TmuxSession::wait_for_absence(std::string_view text, Timeout timeout) const {
  return wait_until([&] { return screen().find(text) == std::string::npos; }, timeout);
}

void TmuxSession::press(const std::vector<std::string>& keys) const {
  std::vector<std::string> arguments = {"send-keys", "-t", TARGET};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  run(arguments);
}

// With -l tmux sends "Enter" as five letters, not as the key.
void TmuxSession::type(std::string_view text) const {
  run({"send-keys", "-t", TARGET, "-l", std::string(text)});
}

void TmuxSession::resize(int columns, int rows) const {
  run({"resize-window", "-t", TARGET, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxSession::pane_value(const std::string& format) const {
  std::string value = run({"display-message", "-p", "-t", TARGET, format});
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// The last mark counts, so similar text printed earlier by the program is passed over. For "---
// exit 3; terminal modes: ..." atoi stops at the semicolon and gives 3.
std::optional<int> TmuxSession::exit_status() const {
  const std::string text = transcript();
  const size_t at = text.rfind(EXIT_MARK);
  if (at == std::string::npos) return std::nullopt;
  return std::atoi(text.c_str() + at + std::strlen(EXIT_MARK));
}

std::string TmuxSession::terminal_modes_after_exit() const {
  constexpr std::string_view MODES = "terminal modes: ";
  const std::string text = transcript();
  const size_t mark = text.rfind(EXIT_MARK);
  const size_t at = mark == std::string::npos ? mark : text.find(MODES, mark);
  if (at == std::string::npos) return {};
  // Without a newline the length wraps to a huge number, which substr cuts at the end of the text.
  std::string modes = text.substr(at + MODES.size(), text.find('\n', at) - at - MODES.size());
  while (!modes.empty() && modes.back() == ' ') modes.pop_back();
  return modes;
}

// The pane's own process is the shell wrapper, so the program is looked up as its first child. The
// result is 0 when no child is listed.
pid_t TmuxSession::program_pid() const {
  const std::string shell = pane_value("#{pane_pid}");
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

// The condition stores what it finds in status, so a timeout leaves it empty.
std::optional<int> TmuxSession::wait_for_exit(Timeout timeout) const {
  std::optional<int> status;
  wait_until([&] { return (status = exit_status()).has_value(); }, timeout);
  return status;
}

}  // namespace rs::test
