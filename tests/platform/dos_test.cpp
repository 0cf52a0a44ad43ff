#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/dos_stream.h"
#include "support/pc_fixture.h"

namespace rs::test {
namespace {

class DosTest : public PcTest {
 protected:
  std::vector<std::string> find_all(std::string_view pattern) {
    std::vector<std::string> names;
    FindRecord record;
    pc().dos.set_dta(&record);
    for (DosError e = pc().dos.find_first(pattern, 0xFFFF); e == DosError::none; e = pc().dos.find_next()) {
      names.emplace_back(record.name());
    }
    return names;
  }
};

TEST_F(DosTest, FindListsEveryEntryInOrderWithDotsBelowTheRoot) {
  drive_c->add_label("WORK");
  drive_c->add_file("COMMAND.COM", {1, 2, 3});
  drive_c->add_directory("DOS");
  drive_c->add_file("DOS\\FORMAT.COM", std::vector<uint8_t>(1000), ATTR_HIDDEN);
  EXPECT_EQ(find_all("C:\\*.*"), (std::vector<std::string>{"WORK", "COMMAND.COM", "DOS"}));
  EXPECT_EQ(find_all("C:\\DOS\\*.*"), (std::vector<std::string>{".", "..", "FORMAT.COM"}));
  EXPECT_EQ(find_all("\\dos\\format.com"), (std::vector<std::string>{"FORMAT.COM"}));
  EXPECT_TRUE(find_all("C:\\DOS\\FORMAT.EXE").empty());
}

TEST_F(DosTest, FindRecordCarriesAttributeSizeAndName) {
  drive_c->add_file("BIG.EXE", std::vector<uint8_t>(70000), ATTR_READ_ONLY | ATTR_SYSTEM);
  FindRecord record;
  pc().dos.set_dta(&record);
  ASSERT_EQ(pc().dos.find_first("C:\\BIG.EXE", 0xFFFF), DosError::none);
  EXPECT_EQ(record.attribute(), ATTR_READ_ONLY | ATTR_SYSTEM);
  EXPECT_EQ(record.size(), 70000u);
  EXPECT_STREQ(record.name(), "BIG.EXE");
  EXPECT_EQ(pc().dos.find_next(), DosError::no_more_files);
}

TEST_F(DosTest, HiddenEntriesNeedTheirBitsInTheSearch) {
  drive_c->add_file("SEEN.TXT", {});
  drive_c->add_file("HIDDEN.TXT", {}, ATTR_HIDDEN);
  FindRecord record;
  pc().dos.set_dta(&record);
  ASSERT_EQ(pc().dos.find_first("*.*", 0), DosError::none);
  EXPECT_STREQ(record.name(), "SEEN.TXT");
  EXPECT_EQ(pc().dos.find_next(), DosError::no_more_files);
}

TEST_F(DosTest, PathsResolveInsideTheDrive) {
  struct Case {
    std::string_view path;
    DosPath names;
  };
  const Case cases[] = {
      {"C:\\DOS\\X.EXE", {"DOS", "X.EXE"}},
      {"c:\\dos\\..\\..\\..\\x", {"X"}},
      {"\\A\\.\\B", {"A", "B"}},
      {"C:\\LONGFILENAME.TEXT", {"LONGFILE.TEX"}},
  };
  for (const auto& c : cases) {
    char letter = 0;
    DosPath names;
    ASSERT_EQ(pc().dos.resolve(c.path, letter, names), DosError::none) << c.path;
    EXPECT_EQ(letter, 'C');
    EXPECT_EQ(names, c.names) << c.path;
  }
  char letter = 0;
  DosPath names;
  EXPECT_EQ(pc().dos.resolve("Q:\\X", letter, names), DosError::invalid_drive);
  EXPECT_EQ(pc().dos.resolve("C:\\*.EXE", letter, names), DosError::file_not_found);
  EXPECT_EQ(pc().dos.resolve("C:\\A*\\X", letter, names, true), DosError::path_not_found);
}

TEST_F(DosTest, GetAttributesRefusesWildcards) {
  drive_c->add_file("A.EXE", {});
  uint16_t attributes = 0;
  EXPECT_EQ(pc().dos.get_attributes("C:\\A.EXE", attributes), DosError::none);
  EXPECT_NE(pc().dos.get_attributes("C:\\*.EXE", attributes), DosError::none);
  EXPECT_NE(pc().dos.get_attributes("C:\\A?.EXE", attributes), DosError::none);
}

TEST_F(DosTest, WriteProtectedDriveCallsTheCriticalErrorHandler) {
  drive_c->add_file("A.COM", {1});
  drive_c->set_write_protected(true);
  int code = -1;
  pc().dos.set_critical_error_handler([&](uint8_t c) { code = c; });
  uint16_t handle = 0;
  EXPECT_EQ(pc().dos.open("C:\\A.COM", OpenMode::replace, handle), DosError::write_protected);
  EXPECT_EQ(code, 0);
  drive_c->set_not_ready(true);
  EXPECT_FALSE(pc().dos.allocation(3).has_value());
  EXPECT_EQ(code, 2);
}

TEST_F(DosTest, AbandonedReplacementLeavesTheFileAsItWas) {
  drive_c->add_file("A.COM", {1, 2, 3});
  uint16_t handle = 0;
  ASSERT_EQ(pc().dos.open("C:\\A.COM", OpenMode::replace, handle), DosError::none);
  const uint8_t bytes[] = {9, 9};
  size_t count = 0;
  ASSERT_EQ(pc().dos.write(handle, bytes, count), DosError::none);
  EXPECT_EQ(drive_c->content("A.COM"), (std::vector<uint8_t>{1, 2, 3}));
  pc().dos.abandon(handle);
  EXPECT_EQ(drive_c->content("A.COM"), (std::vector<uint8_t>{1, 2, 3}));

  ASSERT_EQ(pc().dos.open("C:\\A.COM", OpenMode::replace, handle), DosError::none);
  ASSERT_EQ(pc().dos.write(handle, bytes, count), DosError::none);
  ASSERT_EQ(pc().dos.close(handle), DosError::none);
  EXPECT_EQ(drive_c->content("A.COM"), (std::vector<uint8_t>{9, 9}));
}

TEST_F(DosTest, SeekMovesWhereTheNextReadStarts) {
  std::vector<uint8_t> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  drive_c->add_file("DATA.BIN", bytes);
  uint16_t handle = 0;
  ASSERT_EQ(pc().dos.open("C:\\DATA.BIN", OpenMode::read, handle), DosError::none);
  struct Case {
    SeekOrigin origin;
    int32_t offset;
    DosError error;
    uint32_t position;  // after the move, or kept when it is refused
  };
  const Case cases[] = {
      {SeekOrigin::start, 500, DosError::none, 500},     {SeekOrigin::current, -100, DosError::none, 400},
      {SeekOrigin::end, 0, DosError::none, 1000},        {SeekOrigin::end, -1, DosError::none, 999},
      {SeekOrigin::start, 2000, DosError::none, 2000},   {SeekOrigin::start, -1, DosError::invalid_function, 2000},
      {SeekOrigin::current, -2001, DosError::invalid_function, 2000},
  };
  for (const auto& c : cases) {
    uint32_t position = 0;
    EXPECT_EQ(pc().dos.seek(handle, c.origin, c.offset, position), c.error) << c.offset;
    ASSERT_EQ(pc().dos.seek(handle, SeekOrigin::current, 0, position), DosError::none);
    EXPECT_EQ(position, c.position) << c.offset;
  }
  std::array<uint8_t, 4> read{};
  size_t count = 9;
  EXPECT_EQ(pc().dos.read(handle, read, count), DosError::none);
  EXPECT_EQ(count, 0u);  // past the end
  uint32_t position = 0;
  ASSERT_EQ(pc().dos.seek(handle, SeekOrigin::end, -2, position), DosError::none);
  EXPECT_EQ(pc().dos.read(handle, read, count), DosError::none);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(read[0], 998 % 256);
  EXPECT_EQ(pc().dos.close(handle), DosError::none);
  EXPECT_EQ(pc().dos.seek(handle, SeekOrigin::start, 0, position), DosError::invalid_handle);
}

TEST_F(DosTest, TextStreamsTranslateLineEnds) {
  drive_c->add_file("MSG.TXT", {'a', '\r', '\n', 'b', '\n', 'c', 0x1A, 'd'});
  auto in = DosStream::open(pc().dos, "C:\\MSG.TXT", "r");
  ASSERT_TRUE(in);
  char line[80];
  std::vector<std::string> lines;
  while (in->gets(line, sizeof line)) lines.emplace_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a\n", "b\n", "c"}));

  auto out = DosStream::open(pc().dos, "C:\\OUT.TXT", "w+t");
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->write("x\ny\n"));
  EXPECT_TRUE(out->close());
  EXPECT_EQ(drive_c->content("OUT.TXT"), (std::vector<uint8_t>{'x', '\r', '\n', 'y', '\r', '\n'}));
}

TEST_F(DosTest, GetsSplitsLongLinesIntoPieces) {
  std::vector<uint8_t> text(79, 'x');
  text.push_back('\n');
  drive_c->add_file("LONG.TXT", text);
  auto in = DosStream::open(pc().dos, "C:\\LONG.TXT", "r");
  char piece[80];
  ASSERT_TRUE(in->gets(piece, sizeof piece));
  EXPECT_EQ(std::string(piece), std::string(79, 'x'));
  ASSERT_TRUE(in->gets(piece, sizeof piece));
  EXPECT_EQ(std::string(piece), "\n");
  EXPECT_FALSE(in->gets(piece, sizeof piece));
}

}  // namespace
}  // namespace rs::test
