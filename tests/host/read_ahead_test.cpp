#include "host/read_ahead.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/host_tree.h"

namespace rs::test {
namespace {

std::vector<uint8_t> counted(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

ReadAheadBytes bytes_at(uint64_t offset, size_t asked, size_t count) {
  ReadAheadBytes read(offset, asked);
  for (size_t i = 0; i < asked; ++i) read.bytes[i] = static_cast<uint8_t>(offset + i);
  read.count = count;
  return read;
}

// A read is answered from what was read ahead only where those bytes are
// all there, or where the file ended inside them.
TEST(ReadFromAhead, AnswersOnlyWhatTheReadsHold) {
  std::vector<ReadAheadBytes> reads;
  reads.push_back(bytes_at(0, 100, 100));     // a whole chunk: the file goes on past it
  reads.push_back(bytes_at(1000, 100, 40));   // the file ends at 1040
  struct Case {
    uint64_t position;
    size_t size;
    bool answered;
    size_t count;
  } cases[] = {
      {0, 100, true, 100},    // the whole first read
      {10, 50, true, 50},     // inside it
      {50, 100, false, 0},    // runs past it, and the file goes on
      {100, 10, false, 0},    // just past it
      {500, 10, false, 0},    // between the reads
      {1000, 100, true, 40},  // the second read, to the file's end
      {1020, 100, true, 20},  // from inside it to the end
      {1040, 100, true, 0},   // at the end
      {1041, 1, false, 0},    // past the end: not known from the reads
      {999, 10, false, 0},    // starts before the second read
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> into(c.size, 0xEE);
    size_t count = 99;
    EXPECT_EQ(read_from_ahead(reads, c.position, into, count), c.answered) << c.position << " " << c.size;
    if (!c.answered) continue;
    EXPECT_EQ(count, c.count) << c.position;
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(into[i], static_cast<uint8_t>(c.position + i)) << c.position;
  }
}

std::vector<uint8_t> exe_header(uint16_t header_paragraphs, uint16_t cs, uint16_t ip) {
  std::vector<uint8_t> head(64, 0);
  head[0] = 'M';
  head[1] = 'Z';
  const auto put = [&](size_t at, uint16_t value) {
    head[at] = static_cast<uint8_t>(value & 0xFF);
    head[at + 1] = static_cast<uint8_t>(value >> 8);
  };
  put(8, header_paragraphs);
  put(0x14, ip);
  put(0x16, cs);
  return head;
}

TEST(LikelyNextChunk, IsWhereTheEntryPointOrTheNearJumpLeads) {
  const std::vector<uint8_t> jump_far = {0xE9, 0x30, 0x75};   // to 7533h = 30003
  const std::vector<uint8_t> jump_near = {0xE9, 0x00, 0x10};  // to 1003h, in the first chunk
  const std::vector<uint8_t> plain = {0x4D, 0x00, 0x00};
  struct Case {
    const char* what;
    std::vector<uint8_t> head;
    uint64_t size;
    std::optional<uint64_t> chunk;
  } cases[] = {
      {"EXE entry in the third chunk", exe_header(2, 0x0800, 0x0010), 100000, 32768},
      {"EXE entry in the first chunk", exe_header(2, 0, 0x100), 100000, std::nullopt},
      {"EXE entry past the end", exe_header(2, 0x1000, 0), 20000, std::nullopt},
      {"jump into the second chunk", jump_far, 40000, 16384},
      {"jump inside the first chunk", jump_near, 40000, std::nullopt},
      {"jump past the end", jump_far, 30000, std::nullopt},
      {"neither", plain, 40000, std::nullopt},
      {"nothing read", {}, 40000, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(likely_next_chunk(c.head, c.size), c.chunk) << c.what;
}

TEST(ReadAheadMode, ComesFromTheEnvironment) {
  struct Case {
    const char* value;
    ReadAheadMode mode;
  } cases[] = {{"off", ReadAheadMode::off}, {"threads", ReadAheadMode::threads}, {"ring", ReadAheadMode::ring},
               {nullptr, ReadAheadMode::ring}};
  for (const Case& c : cases) {
    if (c.value) {
      setenv("RETROSCAN_READ_AHEAD", c.value, 1);
    } else {
      unsetenv("RETROSCAN_READ_AHEAD");
    }
    EXPECT_EQ(read_ahead_mode_from_environment(), c.mode) << (c.value ? c.value : "unset");
  }
  unsetenv("RETROSCAN_READ_AHEAD");
  EXPECT_FALSE(ReadAhead::make(ReadAheadMode::off));
  EXPECT_EQ(ReadAhead::make(ReadAheadMode::threads)->mode(), ReadAheadMode::threads);
}

struct Folder {
  HostTree tree;
  std::shared_ptr<const UniqueFd> fd;
  std::shared_ptr<std::vector<std::string>> names = std::make_shared<std::vector<std::string>>();
  std::vector<std::vector<uint8_t>> contents;
  std::vector<FileToRead> order;

  // Files of (i × size_step) mod largest bytes.
  Folder(size_t files, size_t size_step, size_t largest = 70000) {
    for (size_t i = 0; i < files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "F%06zu.COM", i);
      names->push_back(name);
      contents.push_back(counted(i * size_step % largest, static_cast<uint8_t>(i)));
      tree.write(name, contents.back());
      order.push_back({static_cast<uint32_t>(i), contents.back().size()});
    }
    tree.drop_from_memory(*names);
    fd = std::make_shared<const UniqueFd>(::open(tree.root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
};

class ReadAheadBackend : public ::testing::TestWithParam<ReadAheadMode> {
 protected:
  std::unique_ptr<ReadAhead> make() {
    auto made = ReadAhead::make(GetParam());
    if (made && made->mode() != GetParam()) return nullptr;
    return made;
  }
};

// What is taken is the file's first chunk as it is, and the next chunk
// where the file's start tells it; the files passed over are let go.
TEST_P(ReadAheadBackend, HandsOverTheFirstBytesOfEachFileTaken) {
  auto ahead = make();
  if (!ahead) GTEST_SKIP() << "io_uring cannot be had here";
  Folder folder(150, 997);
  ahead->start(folder.fd, folder.names, folder.order);
  size_t taken = 0;
  for (size_t i = 0; i < folder.order.size(); ++i) {
    if (i % 5 == 4) continue;  // passed over
    auto file = ahead->take(i);
    // The kernel may keep the files in memory whatever the test asks of it;
    // a folder found in memory is rightly not read ahead.
    if (!file && ahead->counts().folders_in_memory > 0) GTEST_SKIP() << "the files stayed in memory";
    ASSERT_TRUE(file) << i;
    ASSERT_FALSE(file->reads.empty());
    const auto& content = folder.contents[i];
    const size_t first = std::min(content.size(), ReadAhead::CHUNK);
    std::vector<uint8_t> into(ReadAhead::CHUNK);
    size_t count = 0;
    ASSERT_TRUE(read_from_ahead(file->reads, 0, into, count)) << i;
    ASSERT_EQ(count, first) << i;
    EXPECT_TRUE(std::equal(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(first), content.begin())) << i;
    for (const auto& read : file->reads) {
      ASSERT_LE(read.offset + read.count, content.size());
      EXPECT_TRUE(std::equal(read.bytes.get(), read.bytes.get() + read.count,
                             content.begin() + static_cast<std::ptrdiff_t>(read.offset)))
          << i << " at " << read.offset;
    }
    taken += 1;
  }
  EXPECT_FALSE(ahead->take(3)) << "a position already passed";
  const auto counts = ahead->counts();
  EXPECT_EQ(counts.taken, taken);
  EXPECT_LE(counts.most_in_flight, ReadAhead::IN_FLIGHT);
  EXPECT_LE(counts.most_bytes, ReadAhead::BYTES_BOUND);
}

// A name that cannot be opened gives nothing; the next ones still come.
TEST_P(ReadAheadBackend, ANameGoneGivesNothing) {
  auto ahead = make();
  if (!ahead) GTEST_SKIP() << "io_uring cannot be had here";
  Folder folder(4, 5000);
  std::remove(folder.tree.path("F000001.COM").c_str());
  ahead->start(folder.fd, folder.names, folder.order);
  EXPECT_TRUE(ahead->take(0));
  EXPECT_FALSE(ahead->take(1));
  EXPECT_TRUE(ahead->take(2));
  ahead->stop();
  EXPECT_FALSE(ahead->take(3)) << "nothing after a stop";
}

// However many files a folder has, what is read ahead at once stays within
// the bound of files in flight and of bytes.
TEST(ReadAhead, AHundredThousandFilesStayWithinTheBounds) {
  auto ahead = ReadAhead::make(ReadAheadMode::ring);
  Folder folder(100000, 997, 4096);
  ahead->start(folder.fd, folder.names, folder.order);
  uint64_t matched = 0;
  for (size_t i = 0; i < folder.order.size(); ++i) {
    auto file = ahead->take(i);
    if (!file) continue;
    std::vector<uint8_t> into(64);
    size_t count = 0;
    if (read_from_ahead(file->reads, 0, into, count) &&
        std::equal(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(count), folder.contents[i].begin())) {
      matched += 1;
    }
  }
  const auto counts = ahead->counts();
  EXPECT_EQ(matched, counts.taken);
  EXPECT_GT(counts.taken, 0u);
  EXPECT_LE(counts.most_in_flight, ReadAhead::IN_FLIGHT);
  EXPECT_LE(counts.most_bytes, ReadAhead::BYTES_BOUND);
  EXPECT_LE(ReadAhead::BYTES_BOUND, 4u << 20);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadAheadBackend, ::testing::Values(ReadAheadMode::ring, ReadAheadMode::threads),
                         [](const auto& backend) { return backend.param == ReadAheadMode::ring ? "Ring" : "Threads"; });

}  // namespace
}  // namespace rs::test
