#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rs::test {

// A program running in a real terminal: a tmux pane on a private server of
// its own, sized as asked, without a status line. The pane stays after the
// program ends; a line "--- exit N; terminal modes: ..." then follows what
// the program left on the terminal.
//
//   if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
//   TmuxSession tmux({retroscan_binary(), "C:\\"});
//   ASSERT_TRUE(tmux.wait_for("Drive C:"));
//   tmux.press({"Down", "Enter"});
class TmuxSession {
 public:
  using Timeout = std::chrono::milliseconds;
  static constexpr Timeout DEFAULT_TIMEOUT{10000};

  static bool available();

  struct Options {
    int columns = 80;
    int rows = 25;
    std::string term = "tmux-256color";   // TERM inside the pane
    std::string directory;                // where the program starts; empty: here
    std::vector<std::string> environment;  // NAME=VALUE for the program
    std::string output_file;  // if given, every byte the program writes to the terminal, from its start
  };

  explicit TmuxSession(const std::vector<std::string>& command, Options options);
  explicit TmuxSession(const std::vector<std::string>& command) : TmuxSession(command, Options{}) {}
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // False when tmux could not start the session.
  bool started() const { return started_; }

  // The pane as it shows now, one line per row, trailing blanks cut.
  std::string screen() const;
  // The screen with its colours and styles as escape sequences (SGR).
  std::string styled_screen() const;
  // The lines scrolled out of the pane, then the screen, a line longer than
  // the pane in one piece: what an ordinary program printed stays here even
  // when later lines push it out of sight (tmux adds a line at the end).
  std::string transcript() const;
  // Waits until the transcript holds the text; false after the timeout.
  bool wait_for(std::string_view text, Timeout timeout = DEFAULT_TIMEOUT) const;
  // Waits until the screen no longer shows the text.
  bool wait_for_absence(std::string_view text, Timeout timeout = DEFAULT_TIMEOUT) const;

  // Keys by tmux's names: "Enter", "Escape", "Up", "F1", "C-c", "a" ...
  void press(const std::vector<std::string>& keys) const;
  // Text typed as it stands, character by character.
  void type(std::string_view text) const;
  // The terminal changes its size.
  void resize(int columns, int rows) const;

  // A tmux format about the pane, expanded: "#{pane_pid}", "#{alternate_on}" ...
  std::string pane_value(const std::string& format) const;

  // The program's exit status once it has ended (128 + signal when killed).
  std::optional<int> exit_status() const;
  std::optional<int> wait_for_exit(Timeout timeout = DEFAULT_TIMEOUT) const;
  // Once the program has ended: which of isig, icanon and echo the terminal
  // has on, as the next program would find it ("isig icanon echo" is sane;
  // "-isig -icanon -echo" is a terminal left raw).
  std::string terminal_modes_after_exit() const;
  // The program's process, while it runs.
  pid_t program_pid() const;

 private:
  std::vector<std::string> tmux(std::vector<std::string> arguments) const;
  std::string run(std::vector<std::string> arguments) const;

  std::string socket_;
  std::string socket_path_;
  std::string config_;
  bool started_ = false;
};

}  // namespace rs::test
