// Rows kept on disk: read back as they were written, across the buffer's
// writes to the file and the reader's pieces, however long a row is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "report_tool/row_spool.h"

namespace rs::report_tool {
namespace {

std::string text_of(uint64_t i) { return std::string(i % 97, static_cast<char>('a' + i % 26)); }

void add_rows(RowSpool& spool, uint64_t from, uint64_t to) {
  RowSpool::Writer row;
  for (uint64_t i = from; i < to; ++i) {
    row.clear();
    row.number(i).text(text_of(i)).number(i * 1000003);
    spool.add(row);
  }
}

// The rows from..to as add_rows wrote them; how many there were.
uint64_t check_rows(const RowSpool& spool, uint64_t from) {
  RowSpool::Reader reader(spool);
  uint64_t i = from;
  for (; reader.next(); ++i) {
    EXPECT_EQ(reader.number(), i);
    EXPECT_EQ(reader.text(), text_of(i));
    EXPECT_EQ(reader.number(), i * 1000003);
    if (reader.failed()) break;
  }
  EXPECT_FALSE(reader.failed());
  return i - from;
}

TEST(RowSpoolTest, RowsComeBackInTheOrderTheyWereAddedFromMemoryAndFromTheFile) {
  RowSpool spool;
  add_rows(spool, 0, 10);
  EXPECT_EQ(check_rows(spool, 0), 10u) << "rows still in memory";
  add_rows(spool, 10, 200000);  // several megabytes: most of them in the file
  ASSERT_TRUE(spool.good()) << spool.problem();
  EXPECT_EQ(spool.rows(), 200000u);
  EXPECT_EQ(check_rows(spool, 0), 200000u);
  EXPECT_EQ(check_rows(spool, 0), 200000u) << "as often as needed";

  RowSpool copy;
  add_rows(copy, 0, 5);
  RowSpool rest;
  add_rows(rest, 5, 150000);
  copy.add_all(rest);
  EXPECT_EQ(copy.rows(), 150000u);
  EXPECT_EQ(check_rows(copy, 0), 150000u);

  spool.clear();
  EXPECT_EQ(check_rows(spool, 0), 0u);
  add_rows(spool, 7, 9);
  EXPECT_EQ(check_rows(spool, 7), 2u);
}

TEST(RowSpoolTest, ARowLongerThanEveryBufferComesBackWhole) {
  RowSpool spool;
  const std::string long_text(3u << 20, 'x');
  RowSpool::Writer row;
  row.text("before");
  spool.add(row);
  row.clear();
  row.text(long_text).number(42);
  spool.add(row);
  row.clear();
  row.text("after");
  spool.add(row);
  RowSpool::Reader reader(spool);
  ASSERT_TRUE(reader.next());
  EXPECT_EQ(reader.text(), "before");
  ASSERT_TRUE(reader.next());
  EXPECT_EQ(reader.text(), long_text);
  EXPECT_EQ(reader.number(), 42u);
  ASSERT_TRUE(reader.next());
  EXPECT_EQ(reader.text(), "after");
  EXPECT_FALSE(reader.next());
  EXPECT_FALSE(reader.failed());
}

// A field read past its row's end is none, and says so; the next row still
// reads.
TEST(RowSpoolTest, FieldsReadPastTheRowAreNoneAndTheReaderFails) {
  RowSpool spool;
  RowSpool::Writer row;
  row.number(5);
  spool.add(row);
  spool.add(row);
  RowSpool::Reader reader(spool);
  ASSERT_TRUE(reader.next());
  EXPECT_EQ(reader.number(), 5u);
  EXPECT_EQ(reader.text(), "");
  EXPECT_TRUE(reader.failed());
}

TEST(RowSpoolTest, AFolderForTemporaryFilesThatCannotBeUsedIsTold) {
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before ? before : "";
  setenv("TMPDIR", "/nonexistent/folder", 1);
  RowSpool spool;
  add_rows(spool, 0, 100000);
  if (before) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_FALSE(spool.good());
  EXPECT_EQ(spool.problem(), "cannot make a temporary file in /nonexistent/folder: No such file or directory");
}

}  // namespace
}  // namespace rs::report_tool
