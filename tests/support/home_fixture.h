#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/memory_drive.h"
#include "platform/cp437.h"
#include "platform/pc.h"
#include "support/message_reading.h"
#include "support/pc_fixture.h"
#include "support/screen_text.h"

namespace rs::test {

// A fresh PC with the program's home drive Z: (read-only) holding the message
// and title files of the build, and the screens the user saw at every key;
// the program's state up to the layer of Parts.
template <typename Parts>
class HomeTest : public LayerTest<Parts> {
 protected:
  HomeTest() {
    auto drive = std::make_unique<MemoryDrive>();
    drive_z = drive.get();
    this->machine->dos.mount('Z', std::move(drive));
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

  // The catalogue of the build, read with the tests' own reading of the
  // message file: the program's reading belongs to the shell.
  void load_built_messages() {
    install_home();
    ASSERT_TRUE(read_messages("Z:\\VMSGS.TXT"));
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
