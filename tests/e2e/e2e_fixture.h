#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_table.h"
#include "scan/file_image.h"
#include "support/disk_images.h"
#include "support/host_tree.h"
#include "support/process.h"
#include "support/shell_fixture.h"
#include "support/tmux_session.h"
#include "support/virus_fixture.h"

namespace rs::test {

// The program's data folder in this build: vmsgs.txt and TARNOLD.ILG.
inline std::string built_data(std::string_view name) {
  return std::string(RETROSCAN_BINARY_DIR) + "/data/" + std::string(name);
}

// The messages of the build's message file: its lines without the comments
// (every line of that file is shorter than one read piece).
inline std::vector<std::string> built_messages() {
  std::vector<std::string> lines;
  std::ifstream file(built_data("vmsgs.txt"));
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] != '*') lines.push_back(line);
  }
  return lines;
}

inline std::string message(int n) {
  static const std::vector<std::string> messages = built_messages();
  if (n < static_cast<int>(messages.size())) return messages[static_cast<size_t>(n)];
  ADD_FAILURE() << "the message file has no message " << n;
  return {};
}

inline std::string virus_name(int row) { return message(104 + row); }

// The English text of one of the program's own texts, as vmsgsx.txt of the
// build also gives it.
inline std::string named_text(MessageName name) { return std::string(MESSAGE_TABLE[name.row()].text); }
inline std::string boot_virus_name(int index) { return message(177 + index); }

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The number of times `part` stands in `text`.
inline size_t occurrences(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

inline std::string text_file(const std::string& path) {
  const auto bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

inline std::string without_carriage_returns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Whether what a program wrote to its terminal (TmuxSession's output_file)
// leaves the cursor shown: the last of the terminal's cursor switches (VT
// sequences, as tmux's own terminal types have them) turns it on. A pane
// whose program has ended no longer says so itself.
inline bool cursor_left_visible(const std::vector<uint8_t>& output) {
  const std::string_view text(reinterpret_cast<const char*>(output.data()), output.size());
  const size_t shown = text.rfind("\x1b[?25h");
  const size_t hidden = text.rfind("\x1b[?25l");
  return shown != std::string_view::npos && (hidden == std::string_view::npos || hidden < shown);
}

// What one run without a terminal left: its status and output, and the
// screens of its screen log, one per wait for a key, and those that a
// terminal would have held for a person to read.
struct BatchRun {
  ProcessResult process;
  std::vector<std::string> screens;
  std::vector<std::string> held;

  int status() const { return process.status; }
  const std::string& err() const { return process.err; }
  // The first screen the program waited on that shows the text; empty when none.
  std::string screen_with(std::string_view text) const {
    for (const auto& screen : screens) {
      if (contains(screen, text)) return screen;
    }
    return {};
  }
  // The number of the first screen that shows the text (from 0); the number
  // of screens when none does.
  size_t first_with(std::string_view text) const {
    size_t i = 0;
    while (i < screens.size() && !contains(screens[i], text)) ++i;
    return i;
  }
};

// The real program over real files: drive C: is a folder of the test's own,
// where the program runs; logs, printer output, images and dumps lie in a
// second folder outside every drive, so that the walk never meets them.
class EndToEndTest : public ::testing::Test {
 protected:
  // retroscan with these arguments, run in drive C:'s folder; environment
  // as ProcessOptions takes it.
  ProcessResult retroscan(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {}) const {
    std::vector<std::string> command = {retroscan_binary()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_process(command, {c_drive.root(), environment});
  }

  // The same with --batch and a screen log.
  BatchRun batch(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment = {}) const {
    const std::string log = work.file("screens.txt");
    std::remove(log.c_str());
    std::vector<std::string> all = {"--batch", "--screen-log", log};
    all.insert(all.end(), arguments.begin(), arguments.end());
    BatchRun run{retroscan(all, environment), {}, {}};
    std::ifstream file(log, std::ios::binary);
    std::string screen;
    for (std::string line; std::getline(file, line);) {
      if (line.rfind("--- wait ", 0) == 0) {
        run.screens.push_back(screen);
        screen.clear();
      } else if (line == "--- held") {
        run.held.push_back(screen);
        screen.clear();
      } else {
        screen += line + "\n";
      }
    }
    return run;
  }

  // A real terminal with the program started in drive C:'s folder.
  TmuxSession::Options pane() const {
    TmuxSession::Options options;
    options.directory = c_drive.root();
    return options;
  }

  // The report file VIRUS.DAT of drive C:, line ends as on Linux.
  std::string report() const {
    const auto bytes = c_drive.read("VIRUS.DAT");
    return without_carriage_returns({bytes.begin(), bytes.end()});
  }

  std::string printer_path() const { return work.file("printer.txt"); }
  std::string printer_output() const { return text_file(printer_path()); }

  // A home folder with the build's title file and a message file of these lines.
  std::string home_with_messages(const std::vector<std::string>& lines) const {
    const std::string home = work.file("home");
    std::filesystem::create_directories(home);
    std::filesystem::copy_file(built_data("TARNOLD.ILG"), home + "/TARNOLD.ILG",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream file(home + "/vmsgs.txt", std::ios::trunc);
    for (const auto& line : lines) file << line << "\n";
    return home;
  }

  // A home folder without the message file.
  std::string empty_home() const {
    const std::string home = work.file("empty");
    std::filesystem::create_directories(home);
    return home;
  }

  // A home folder with the build's message file and no title file: a run
  // that stops before it looks at any drive.
  std::string home_without_title() const {
    const std::string home = work.file("no-title");
    std::filesystem::create_directories(home);
    std::filesystem::copy_file(built_data("vmsgs.txt"), home + "/vmsgs.txt",
                               std::filesystem::copy_options::overwrite_existing);
    return home;
  }

  HostTree c_drive;
  TempDir work;
};

}  // namespace rs::test
