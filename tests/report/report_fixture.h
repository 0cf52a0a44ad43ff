#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/message_catalogue.h"
#include "common/options.h"
#include "common/report_streams.h"
#include "platform/cp437.h"
#include "platform/dos_exit.h"
#include "platform/pc.h"
#include "report/tallies.h"
#include "scan/scan_parts.h"
#include "support/message_reading.h"
#include "support/pc_fixture.h"
#include "ui/screen.h"

namespace rs::test {

// A fresh PC with the build's message catalogue loaded, the screen read, the
// hit table named, and the screen captured each time the program waits for a key.
class ReportTest : public LayerTest<ScanParts> {
 protected:
  ReportTest() {
    auto home = std::make_unique<MemoryDrive>();
    home->add_file("VMSGS.TXT", built_messages());
    machine->dos.mount('Z', std::move(home));
    EXPECT_TRUE(read_messages("Z:\\VMSGS.TXT"));
    screen_init();
    reset_hits();
    pc().keyboard.on_wait = [this] { screens.push_back(pc().video.screen_text()); };
  }

  static std::vector<uint8_t> built_messages() {
    std::ifstream in(std::string(RETROSCAN_BINARY_DIR) + "/data/vmsgs.txt", std::ios::binary);
    EXPECT_TRUE(in) << "vmsgs.txt is not in the build's data folder";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Both copies on: the printer, and the report file VIRUS.DAT.
  static void copies_on(bool printer, bool report) {
    scan_options().to_printer = printer;
    scan_options().to_report = report;
    if (report) {
      ASSERT_TRUE(open_report_file());
    }
  }

  // What VIRUS.DAT holds, its CR LF line ends read back as LF.
  std::string report_text() const {
    const std::string& bytes = report_file.text();
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
      text += bytes[i];
    }
    return text;
  }

  static std::string text_at(int col, int row, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += CP437_UTF8[pc().video.char_at(col + i, row)];
    return text;
  }

  // `length` cells of row `row` of a captured screen from column `col`; the
  // capture is UTF-8, one character per cell.
  static std::string cells(const std::string& screen, int col, int row, int length) {
    size_t at = 0;
    for (int r = 0; r < row; ++r) at = screen.find('\n', at) + 1;
    auto skip_cell = [&screen](size_t from) {
      do ++from;
      while (from < screen.size() && (static_cast<unsigned char>(screen[from]) & 0xC0) == 0x80);
      return from;
    };
    for (int c = 0; c < col; ++c) at = skip_cell(at);
    size_t end = at;
    for (int c = 0; c < length; ++c) end = skip_cell(end);
    return screen.substr(at, end - at);
  }

  std::vector<std::string> screens;
};

}  // namespace rs::test
