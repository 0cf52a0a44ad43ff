/*
 * Writes report lines through report_line and compares what reaches the window, the printer and
 * the report file. The fixture opens a 60-column window on the screen its base class prepared, and
 * the tests read its rows back from video memory. Printer and report file are switched on by
 * copies_on and compared as whole text, so the cutting and wrapping done for the window must not
 * show in them.
 */
#include <gtest/gtest.h>

#include <string>

#include "report/report_fixture.h"
#include "report/report_line.h"
#include "scan/file_image.h"
#include "scan/virus_table.h"
#include "support/virus_fixture.h"

namespace rs::test {
namespace {

constexpr int ROW = 5;
constexpr uint8_t YELLOW_ON_BLUE = 0x1E;

class ReportLineTest : public ReportTest {
 protected:
  // A window with a 60 x 6 interior from screen column 10, row 5, grey on blue.
  ReportLineTest() { window_open(10, 5, 60, 6, "", ' ', 0, 7, 1, 7, 1, 7, 1); }

  // Interior row `row`, 60 cells.
  static std::string interior_row(int row) { return text_at(10, 5 + row, 60); }
  // Fills with blanks up to the window width; a text longer than 60 characters would be cut to its
  // first 60.
  static std::string padded(std::string text) {
    text.resize(60, ' ');
    return text;
  }

  // The two lines the file check writes for an infected file.
  static void report_infected_file(const char* path) {
    report_line(msg(45), path, "\n");
    // virus_number counts from 1 and the hit table from 0, so table row 5 is reported as virus
    // number 6.
    report_line(msg(29), scan_tallies().hits[file_context().virus_number - 1].name, "\n");
  }
};

struct ChannelCase {
  bool printer;
  bool report;
};

TEST_F(ReportLineTest, InfectedFileLinesGoToEveryChannelSwitchedOn) {
  const auto file = plant_row(ROW, KIND_COM);
  ASSERT_TRUE(file);
  for (const ChannelCase c : {ChannelCase{false, false}, ChannelCase{true, false},
                              ChannelCase{false, true}, ChannelCase{true, true}}) {
    SCOPED_TRACE(std::string("printer ") + (c.printer ? "on" : "off") + ", report " +
                 (c.report ? "on" : "off"));
    load_file(file->bytes, KIND_COM);
    // The passes share one PC, and the hit count, the printer text and the report text may carry
    // over from one to the next, so the checks compare against values noted in the same pass.
    const uint16_t hits_before = scan_tallies().hits[ROW].count;
    ASSERT_EQ(virus_match(1), 1);
    EXPECT_EQ(scan_tallies().hits[ROW].count, hits_before + 1);

    copies_on(c.printer, c.report);
    // Noted after copies_on, so that whatever opening the report file does to its text is already
    // part of the starting value.
    const std::string printed = printer.text();
    const std::string reported = report_text();
    window_goto(0, 0);
    report_infected_file("C:\\GAMES\\PACMAN.COM");

    const std::string lines =
        "Infected: C:\\GAMES\\PACMAN.COM\n  found virus " + std::string(msg(104 + ROW)) + "\n";
    EXPECT_EQ(printer.text(), printed + (c.printer ? lines : ""));
    EXPECT_EQ(report_text(), reported + (c.report ? lines : ""));
    EXPECT_EQ(interior_row(0), padded("Infected: C:\\GAMES\\PACMAN.COM"));
    EXPECT_EQ(interior_row(1), padded("  found virus " + std::string(msg(109))));
    // The window was opened in grey on blue, attribute 0x17, so yellow here shows that the line
    // brought its own colour. The copies hold the bare text.
    EXPECT_EQ(pc().video.attr_at(10, 5), YELLOW_ON_BLUE);
    EXPECT_EQ(pc().video.attr_at(10, 6), YELLOW_ON_BLUE);
  }
}

TEST_F(ReportLineTest, BootInfectionLines) {
  copies_on(true, true);
  window_goto(0, 0);
  report_line(msg(42), 'A', "\n");
  report_line("%s \n", scan_tallies().hits[FIRST_BOOT_HIT].name);
  const std::string lines = "The boot sector of drive A: holds a virus:\nBoot virus 1 \n";
  EXPECT_EQ(printer.text(), lines);
  EXPECT_EQ(report_text(), lines);
  EXPECT_EQ(interior_row(0), padded("The boot sector of drive A: holds a virus:"));
  EXPECT_EQ(interior_row(1), padded("Boot virus 1"));
}

TEST_F(ReportLineTest, CopiesKeepALineTheWindowCuts) {
  copies_on(true, true);
  // The path has 3 + 96 = 99 characters, which makes a line of 109 with "Infected: " before it.
  // The window shows 88 of them, 60 on the first row and 28 on the second.
  const std::string path = "C:\\" + std::string(96, 'D');
  window_goto(0, 0);
  report_line(msg(45), path, "\n");
  report_line(msg(29), "Virus", "\n");
  const std::string lines = "Infected: " + path + "\n  found virus Virus\n";
  EXPECT_EQ(printer.text(), lines);
  EXPECT_EQ(report_text(), lines);
  // The window shows the first 88 characters, wrapped at its frame, and the
  // line end: the next line starts on a row of its own.
  EXPECT_EQ(interior_row(0) + interior_row(1).substr(0, 28), lines.substr(0, 88));
  EXPECT_EQ(interior_row(1).substr(28), std::string(32, ' '));
  EXPECT_EQ(interior_row(2), padded("  found virus Virus"));
}

}  // namespace
}  // namespace rs::test
