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

// tmux must treat the pane as UTF-8 whatever locale the tests run in.
const std::vector<std::string> TMUX_ENVIRONMENT = {"LC_ALL=C.UTF-8", "TMUX"};

std::string unique_name() {
  static std::atomic<int> counter{0};
  return "retroscan-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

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
  // A recorded program waits until the recording runs, so nothing is missed.
  const std::string go = socket_ + "-go";
  if (!options.output_file.empty()) {
    start.insert(start.end(), {"sh", "-c", "tmux -L " + socket_ + " wait-for " + go + " && exec \"$@\"", "sh"});
  }
  start.insert(start.end(), command.begin(), command.end());
  started_ = run_process(tmux(start), {{}, TMUX_ENVIRONMENT}).status == 0;
  if (started_ && !options.output_file.empty()) {
    run({"pipe-pane", "-t", TARGET, "cat > '" + options.output_file + "'"});
    run({"wait-for", "-S", go});
  }
}

TmuxSession::~TmuxSession() {
  run({"kill-server"});
  std::remove(config_.c_str());
}

std::vector<std::string> TmuxSession::tmux(std::vector<std::string> arguments) const {
  std::vector<std::string> command = {"tmux", "-u", "-L", socket_, "-f", config_};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::string TmuxSession::run(std::vector<std::string> arguments) const {
  return run_process(tmux(std::move(arguments)), {{}, TMUX_ENVIRONMENT}).out;
}

std::string TmuxSession::screen() const { return run({"capture-pane", "-p", "-t", TARGET}); }

std::string TmuxSession::styled_screen() const {
  return run({"capture-pane", "-p", "-e", "-t", TARGET});
}

std::string TmuxSession::transcript() const {
  return run({"capture-pane", "-p", "-S", "-", "-t", TARGET});
}

bool TmuxSession::wait_for(std::string_view text, Timeout timeout) const {
  return wait_until([&] { return transcript().find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::wait_for_absence(std::string_view text, Timeout timeout) const {
  return wait_until([&] { return screen().find(text) == std::string::npos; }, timeout);
}

void TmuxSession::press(const std::vector<std::string>& keys) const {
  std::vector<std::string> arguments = {"send-keys", "-t", TARGET};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  run(arguments);
}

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

// tmux leaves the format of the dead pane's status empty in some versions, but
// always writes it into the pane: "Pane is dead (status 2, ...)" or "(signal 15, ...)".
std::optional<int> TmuxSession::exit_status() const {
  if (pane_value("#{pane_dead}") != "1") return std::nullopt;
  const std::string text = transcript();
  for (const auto& [words, base] : {std::pair{"Pane is dead (status ", 0}, {"Pane is dead (signal ", 128}}) {
    const size_t at = text.find(words);
    if (at != std::string::npos) return base + std::atoi(text.c_str() + at + std::strlen(words));
  }
  return std::nullopt;
}

std::optional<int> TmuxSession::wait_for_exit(Timeout timeout) const {
  std::optional<int> status;
  wait_until([&] { return (status = exit_status()).has_value(); }, timeout);
  return status;
}

}  // namespace rs::test
