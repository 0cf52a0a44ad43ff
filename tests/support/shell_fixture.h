#pragma once

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_catalogue.h"
#include "platform/cp437.h"
#include "platform/pc.h"
#include "platform/program_end.h"
#include "shell/message_file.h"
#include "support/fresh_pc.h"
#include "ui/screen.h"

namespace rs::test {

// Reading screens captured as UTF-8 text (Video::screen_text).
// Row `row` of a captured screen.
inline std::string screen_row(const std::string& screen, int row) {
  size_t start = 0;
  for (int r = 0; r < row; ++r) start = screen.find('\n', start) + 1;
  return screen.substr(start, screen.find('\n', start) - start);
}

// `length` screen cells of a captured row from column `col`; a cell is one
// UTF-8 character of the capture.
inline std::string cells(const std::string& row, int col, int length) {
  auto cell_start = [&row](int n) {
    size_t at = 0;
    for (; n > 0 && at < row.size(); --n) {
      do ++at;
      while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80);
    }
    return at;
  };
  const size_t from = cell_start(col);
  return row.substr(from, cell_start(col + length) - from);
}

inline std::string repeat(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

inline bool shows(const std::string& screen, std::string_view text) {
  return screen.find(text) != std::string::npos;
}

// A fresh PC with the program's home drive Z: (read-only) holding the message
// and title files of the build, and the screens the user saw at every key.
class ShellTest : public FreshPc {
 protected:
  ShellTest() {
    auto drive = std::make_unique<MemoryDrive>();
    drive_z = drive.get();
    machine->dos.mount('Z', std::move(drive));
    pc().keyboard.on_wait = [this] { screens.push_back(pc().video.screen_text()); };
  }

  static std::vector<uint8_t> built_file(std::string_view name) {
    std::ifstream in(std::string(RETROSCAN_BINARY_DIR) + "/data/" + std::string(name),
                     std::ios::binary);
    EXPECT_TRUE(in) << name << " is not in the build's data folder";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

  void install_home(bool messages = true, bool title = true) {
    if (messages) drive_z->add_file("VMSGS.TXT", built_file("vmsgs.txt"));
    if (title) drive_z->add_file("TARNOLD.ILG", built_file("TARNOLD.ILG"));
    drive_z->set_write_protected(true);
  }

  // The catalogue of the build, as the program loads it at start-up.
  void load_catalogue() {
    install_home();
    find_home_dir("Z:\\RETROSCN.EXE");
    ASSERT_EQ(run_program(load_messages), 0);
  }

  static std::string text_at(int col, int row, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += CP437_UTF8[pc().video.char_at(col + i, row)];
    return text;
  }

  MemoryDrive* drive_z = nullptr;
  std::vector<std::string> screens;
};

}  // namespace rs::test
