#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "common/message_catalogue.h"
#include "disk/disk_state.h"
#include "doubles/memory_store.h"
#include "host/folder/make_folder_drive.h"
#include "platform/dos_exit.h"
#include "platform/fat/fat_drive.h"
#include "platform/fat/fat_volume.h"
#include "scan/file_image.h"
#include "scan/file_io.h"
#include "scan/virus_table.h"
#include "support/disk_images.h"
#include "support/fresh_pc.h"
#include "support/host_tree.h"
#include "support/read_log_drive.h"
#include "ui/screen.h"

namespace rs::test {
namespace {

// Byte i of a test file.
uint8_t pattern(size_t i) { return static_cast<uint8_t>(i * 31 + i / 251); }

std::vector<uint8_t> patterned(size_t size, size_t seed = 0) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = pattern(i + seed);
  return bytes;
}

std::vector<uint8_t> exe_file(size_t size) {
  auto bytes = patterned(size);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  return bytes;
}

int chunks_taken() {
  int taken = 0;
  for (const auto& c : file_image().chunks) taken += c ? 1 : 0;
  return taken;
}

// A test drive that remembers every attribute change made through it.
class RecordingDrive : public MemoryDrive {
 public:
  DosError set_attributes(const DosPath& path, uint8_t attributes) override {
    changes.push_back(attributes);
    return MemoryDrive::set_attributes(path, attributes);
  }
  std::vector<uint8_t> changes;
};

// A drive whose every change fails with a disk error that is neither
// write protection nor a missing disk.
class FailingDrive : public MemoryDrive {
 public:
  DosError open(const DosPath& path, OpenMode mode, std::unique_ptr<DosFile>& file) override {
    if (mode != OpenMode::read) return DosError::general_failure;
    return MemoryDrive::open(path, mode, file);
  }
};

class FileIoTest : public FreshPc {
 protected:
  FileIoTest() {
    screen_init();
    pc().dos.set_critical_error_handler(
        [](uint8_t code) { disk_state().critical_error_code = static_cast<int16_t>(code); });
    disk_state() = DiskState{};
    const std::pair<int, const char*> texts[] = {{78, "Disk error"}, {38, "Disk is write-protected"},
                                                 {51, "Remove the write protection"}, {39, "Drive not ready"},
                                                 {40, "Disk failure"}, {71, "Quit"}, {73, "Retry"},
                                                 {72, "Ignore"}};
    for (const auto& [n, text] : texts) message_state().messages[n] = text;
  }

  // Loads a file of drive C: as the walk would, with its listed size and attribute.
  int load(const std::string& path, uint16_t kind = KIND_COM) {
    FindRecord record;
    pc().dos.set_dta(&record);
    if (pc().dos.find_first(path, 0xFFFF) != DosError::none) return -1;
    return file_load(path.c_str(), kind, record.attribute(), static_cast<int32_t>(record.size()));
  }

  // Interior text of the error prompt's window, as it stood at each key read.
  void watch_prompt() {
    pc().keyboard.on_wait = [this] {
      std::string rows;
      for (int row = 12; row <= 16; ++row) {
        std::string text;
        for (int col = 20; col < 60; ++col) text += static_cast<char>(pc().video.char_at(col, row));
        rows += text + "|";
      }
      if (prompts.empty() || prompts.back() != rows) prompts.push_back(rows);
    };
  }

  static std::string centred(const std::string& text) {
    const size_t left = (40 - text.size()) / 2;
    return std::string(left, ' ') + text + std::string(40 - left - text.size(), ' ');
  }

  std::vector<std::string> prompts;
};

TEST_F(FileIoTest, LoadTakesOneChunkMoreThanTheBytesFill) {
  struct Case {
    int32_t size;
    int loaded;
    int chunks;
  };
  const Case cases[] = {
      {0, 1, 1}, {16383, 1, 1}, {16384, 1, 2}, {40000, 1, 3}, {655'359, 1, 40}, {655'360, 0, 0},
  };
  for (const auto& c : cases) {
    restart();
    drive_c->add_file("FILE.COM", patterned(static_cast<size_t>(c.size)));
    EXPECT_EQ(load("C:\\FILE.COM"), c.loaded) << c.size;
    EXPECT_EQ(chunks_taken(), c.chunks) << c.size;
    if (!c.loaded) continue;
    EXPECT_EQ(file_image().filled, c.size);
    EXPECT_STREQ(file_context().path.data(), "C:\\FILE.COM");
    for (int32_t at : {0, 16383, 16384, c.size - 1}) {
      if (at < 0 || at >= c.size) continue;
      EXPECT_EQ(image_byte(at), pattern(static_cast<size_t>(at))) << c.size << "@" << at;
    }
    EXPECT_FALSE(file_image().fault) << c.size;
  }
}

TEST_F(FileIoTest, ChunksAreKeptForLaterFilesAndNotCleared) {
  drive_c->add_file("BIG.COM", patterned(40000));
  drive_c->add_file("SMALL.COM", patterned(100, 7));
  ASSERT_EQ(load("C:\\BIG.COM"), 1);
  const uint8_t* first = file_image().chunks[0].get();
  const uint8_t* third = file_image().chunks[2].get();
  ASSERT_EQ(load("C:\\SMALL.COM"), 1);
  EXPECT_EQ(file_image().chunks[0].get(), first);
  EXPECT_EQ(file_image().chunks[2].get(), third);
  EXPECT_EQ(file_image().chunks[0][100], pattern(100));  // what the big file left there
  EXPECT_EQ(image_byte(99), pattern(106));
  EXPECT_EQ(image_byte(100), 0);
  EXPECT_TRUE(file_image().fault);
}

TEST_F(FileIoTest, LoadFailsWhenTheFileIsNotWhatTheListingSaid) {
  drive_c->add_file("A.COM", patterned(20000));
  EXPECT_EQ(file_load("C:\\A.COM", KIND_COM, ATTR_ARCHIVE, 20001), 0);
  EXPECT_EQ(file_load("C:\\A.COM", KIND_COM, ATTR_ARCHIVE, 19999), 0);
  EXPECT_EQ(file_load("C:\\MISSING.COM", KIND_COM, ATTR_ARCHIVE, 0), 0);
  EXPECT_EQ(file_load("C:\\A.COM", KIND_COM, ATTR_ARCHIVE, -1), 0);
  const std::string too_long = "C:\\" + std::string(96, 'A') + ".COM";
  EXPECT_EQ(file_load(too_long.c_str(), KIND_COM, ATTR_ARCHIVE, 20000), 0);
  EXPECT_EQ(file_load("C:\\A.COM", KIND_COM, ATTR_ARCHIVE, 20000), 1);
}

TEST_F(FileIoTest, AHostFileThatChangedSinceTheListingIsNotLoaded) {
  HostTree tree;
  tree.write("GROWS.EXE", exe_file(3000));
  tree.write("SHRINKS.EXE", exe_file(3000));
  std::string error;
  pc().dos.mount('D', make_host_folder_drive(tree.root(), false, error));
  FindRecord grows;
  FindRecord shrinks;
  pc().dos.set_dta(&grows);
  ASSERT_EQ(pc().dos.find_first("D:\\GROWS.EXE", 0xFFFF), DosError::none);
  pc().dos.set_dta(&shrinks);
  ASSERT_EQ(pc().dos.find_first("D:\\SHRINKS.EXE", 0xFFFF), DosError::none);
  tree.write("GROWS.EXE", exe_file(3001));
  tree.write("SHRINKS.EXE", exe_file(2999));
  EXPECT_EQ(file_load("D:\\GROWS.EXE", KIND_EXE, grows.attribute(), static_cast<int32_t>(grows.size())), 0);
  EXPECT_EQ(file_load("D:\\SHRINKS.EXE", KIND_EXE, shrinks.attribute(), static_cast<int32_t>(shrinks.size())), 0);
}

class FirstTouchTest : public FileIoTest {
 protected:
  FirstTouchTest() {
    auto drive = std::make_unique<ReadLogDrive>();
    logged = drive.get();
    pc().dos.mount('E', std::move(drive));
  }

  std::vector<int> chunks_read() const {
    std::vector<int> slots;
    for (const uint64_t at : logged->reads) {
      EXPECT_EQ(at % IMAGE_CHUNK_SIZE, 0u);
      slots.push_back(static_cast<int>(at / IMAGE_CHUNK_SIZE));
    }
    return slots;
  }

  ReadLogDrive* logged = nullptr;
};

TEST_F(FirstTouchTest, TheLoadReadsTheFirstChunkAndTheMatchOnlyWhatItTouches) {
  const auto bytes = patterned(600'000);
  logged->add_file("BIG.COM", bytes);
  ASSERT_EQ(file_load("E:\\BIG.COM", KIND_COM, ATTR_ARCHIVE, 600'000), 1);
  EXPECT_EQ(chunks_read(), std::vector<int>{0});
  virus_match(1);
  auto slots = chunks_read();
  EXPECT_LT(slots.size(), 37u);
  ASSERT_TRUE(image_read_all());
  slots = chunks_read();
  std::sort(slots.begin(), slots.end());
  std::vector<int> every(37);
  for (int c = 0; c < 37; ++c) every[static_cast<size_t>(c)] = c;
  EXPECT_EQ(slots, every);  // each chunk read once
  for (int32_t at = 0; at < 600'000; ++at) ASSERT_EQ(image_byte(at), bytes[static_cast<size_t>(at)]) << at;
  EXPECT_FALSE(file_image().fault);
}

TEST_F(FirstTouchTest, AWordAtTheChunkBorderReadsBothChunks) {
  logged->add_file("A.COM", patterned(20000));
  ASSERT_EQ(file_load("E:\\A.COM", KIND_COM, ATTR_ARCHIVE, 20000), 1);
  EXPECT_EQ(image_word(16383), pattern(16383) | pattern(16384) << 8);
  EXPECT_EQ(chunks_read(), (std::vector<int>{0, 1}));

  logged->reads.clear();
  ASSERT_EQ(file_load("E:\\A.COM", KIND_COM, ATTR_ARCHIVE, 20000), 1);
  image_set_word(16383, 0xBEEF);
  EXPECT_EQ(chunks_read(), (std::vector<int>{0, 1}));
  ASSERT_TRUE(file_write_back().written());
  auto expected = patterned(20000);
  expected[16383] = 0xEF;
  expected[16384] = 0xBE;
  EXPECT_EQ(logged->content("A.COM"), expected);
}

TEST_F(FirstTouchTest, AChunkThatCannotBeReadEndsTheCheckOfTheFile) {
  const auto original = patterned(100'000);
  logged->add_file("A.COM", original);
  logged->fail_from = 3 * IMAGE_CHUNK_SIZE;
  ASSERT_EQ(file_load("E:\\A.COM", KIND_COM, ATTR_ARCHIVE, 100'000), 1);
  EXPECT_EQ(image_byte(20000), pattern(20000));
  EXPECT_FALSE(file_image().read_failed);
  EXPECT_EQ(image_byte(3 * IMAGE_CHUNK_SIZE + 5), 0);
  EXPECT_TRUE(file_image().read_failed);
  EXPECT_TRUE(file_image().fault);
  EXPECT_EQ(image_byte(20000), 0);  // nothing more of the file counts
  EXPECT_EQ(virus_match(1), 0);
  image_set_byte(0, 0xCC);
  EXPECT_FALSE(file_write_back().written());
  EXPECT_EQ(logged->content("A.COM"), original);

  logged->fail_from = 0;
  EXPECT_EQ(file_load("E:\\A.COM", KIND_COM, ATTR_ARCHIVE, 100'000), 0);
}

TEST_F(FirstTouchTest, ACutThroughChunksNotYetReadKeepsEveryByte) {
  const auto original = patterned(70'000);
  logged->add_file("A.COM", original);
  ASSERT_EQ(file_load("E:\\A.COM", KIND_COM, ATTR_ARCHIVE, 70'000), 1);
  image_cut(40'000, 1000);
  ASSERT_TRUE(file_write_back().written());
  auto expected = original;
  expected.erase(expected.begin() + 40'000, expected.begin() + 41'000);
  EXPECT_EQ(logged->content("A.COM"), expected);
}

// An image in memory that counts the bytes read from it.
class CountingStore : public MemoryStore {
 public:
  using MemoryStore::MemoryStore;
  bool read(uint64_t offset, std::span<uint8_t> into) const override {
    bytes_read += into.size();
    return MemoryStore::read(offset, into);
  }
  mutable uint64_t bytes_read = 0;
};

TEST_F(FileIoTest, AFileOnAFatImageIsReadOnlyWhereTheMatchLooks) {
  const TempDir dir;
  const ToolImage disk = make_fat_image(dir, "floppy.img", 1440);
  const auto bytes = patterned(300'000);
  write_file(dir.file("big.com"), bytes);
  run_tool("mcopy " + disk.option() + " " + shell_quoted(dir.file("big.com")) + " ::/BIG.COM");
  auto store = std::make_shared<CountingStore>(read_file(disk.path));
  std::string reason;
  auto volume = FatVolume::mount(store, 0, store->size(), reason);
  ASSERT_TRUE(volume) << reason;
  pc().dos.mount('F', make_fat_drive(volume));
  ASSERT_EQ(load("F:\\BIG.COM"), 1);
  const uint64_t at_load = store->bytes_read;
  virus_match(1);
  EXPECT_LT(store->bytes_read - at_load, 300'000u / 4);
  ASSERT_TRUE(image_read_all());
  for (int32_t at = 0; at < 300'000; ++at) ASSERT_EQ(image_byte(at), bytes[static_cast<size_t>(at)]) << at;
}

TEST_F(FileIoTest, AHostFileThatShrinksAfterItsLoadFailsWhereItsBytesAreMissing) {
  HostTree tree;
  tree.write("PROG.COM", patterned(60'000));
  std::string error;
  pc().dos.mount('D', make_host_folder_drive(tree.root(), false, error));
  ASSERT_EQ(load("D:\\PROG.COM"), 1);
  ASSERT_EQ(truncate(tree.path("PROG.COM").c_str(), 20'000), 0);
  EXPECT_EQ(image_byte(100), pattern(100));
  EXPECT_EQ(image_byte(50'000), 0);
  EXPECT_TRUE(file_image().read_failed);
}

TEST_F(FileIoTest, WriteBackSetsTheExeLengthFieldsFromTheNewSize) {
  struct Case {
    int32_t size;
    uint16_t last_page;
    uint16_t pages;
  };
  const Case cases[] = {{1000, 0x1E8, 2}, {1024, 0, 2}, {512, 0, 1}, {513, 1, 2}, {70000, 0x170, 137}};
  for (const auto& c : cases) {
    restart();
    drive_c->add_file("PROG.EXE", exe_file(static_cast<size_t>(c.size) + 300));
    ASSERT_EQ(load("C:\\PROG.EXE", KIND_EXE), 1);
    image_cut(c.size, 300);
    ASSERT_TRUE(file_write_back().written()) << c.size;
    const auto written = *drive_c->content("PROG.EXE");
    ASSERT_EQ(written.size(), static_cast<size_t>(c.size));
    EXPECT_EQ(written[2] | written[3] << 8, c.last_page) << c.size;
    EXPECT_EQ(written[4] | written[5] << 8, c.pages) << c.size;
    EXPECT_TRUE(std::equal(written.begin() + 6, written.end(), exe_file(written.size()).begin() + 6)) << c.size;
  }
}

TEST_F(FileIoTest, WriteBackOfAComFileLeavesItsFirstBytesAlone) {
  drive_c->add_file("PROG.COM", exe_file(1000));
  ASSERT_EQ(load("C:\\PROG.COM", KIND_COM), 1);
  image_set_byte(999, 0x90);
  ASSERT_TRUE(file_write_back().written());
  auto expected = exe_file(1000);
  expected[999] = 0x90;
  EXPECT_EQ(drive_c->content("PROG.COM"), expected);
}

TEST_F(FileIoTest, WriteBackLiftsProtectingAttributesOnlyWhileItWrites) {
  struct Case {
    uint8_t attributes;
    std::vector<uint8_t> changes;
  };
  const Case cases[] = {
      {ATTR_ARCHIVE, {ATTR_ARCHIVE}},
      {0, {0}},
      {ATTR_READ_ONLY | ATTR_ARCHIVE, {0, ATTR_READ_ONLY | ATTR_ARCHIVE, ATTR_READ_ONLY | ATTR_ARCHIVE}},
      {ATTR_HIDDEN | ATTR_SYSTEM, {0, ATTR_HIDDEN | ATTR_SYSTEM, ATTR_HIDDEN | ATTR_SYSTEM}},
  };
  for (const auto& c : cases) {
    auto drive = std::make_unique<RecordingDrive>();
    RecordingDrive* recording = drive.get();
    pc().dos.mount('E', std::move(drive));
    recording->add_file("PROG.COM", patterned(500), c.attributes);
    ASSERT_EQ(file_load("E:\\PROG.COM", KIND_COM, c.attributes, 500), 1);
    image_set_byte(0, 0xCC);
    ASSERT_TRUE(file_write_back().written()) << int{c.attributes};
    EXPECT_EQ(recording->changes, c.changes) << int{c.attributes};
    EXPECT_EQ(recording->attributes_of("PROG.COM"), c.attributes);
    EXPECT_EQ((*recording->content("PROG.COM"))[0], 0xCC);
  }
}

TEST_F(FileIoTest, AWriteThatStopsPartWayLeavesTheFileWhole) {
  const auto original = patterned(40000);
  drive_c->add_file("PROG.COM", original, ATTR_READ_ONLY | ATTR_ARCHIVE);
  ASSERT_EQ(load("C:\\PROG.COM"), 1);
  image_set_byte(0, 0xCC);
  drive_c->set_write_limit(20000);
  EXPECT_FALSE(file_write_back().written());
  EXPECT_EQ(drive_c->content("PROG.COM"), original);
  EXPECT_EQ(drive_c->attributes_of("PROG.COM"), ATTR_READ_ONLY | ATTR_ARCHIVE);
}

TEST_F(FileIoTest, AHostFileIsRewrittenInPlaceKeepingItsPermissions) {
  HostTree tree;
  tree.write("PROG.EXE", exe_file(30000), 0751);
  std::string error;
  pc().dos.mount('D', make_host_folder_drive(tree.root(), false, error));
  FindRecord record;
  pc().dos.set_dta(&record);
  ASSERT_EQ(pc().dos.find_first("D:\\PROG.EXE", 0xFFFF), DosError::none);
  ASSERT_EQ(record.attribute(), ATTR_ARCHIVE);
  ASSERT_EQ(file_load("D:\\PROG.EXE", KIND_EXE, record.attribute(), static_cast<int32_t>(record.size())), 1);
  image_cut(20000, 10000);
  ASSERT_TRUE(file_write_back().written());
  const auto written = tree.read("PROG.EXE");
  ASSERT_EQ(written.size(), 20000u);
  EXPECT_EQ(written[2] | written[3] << 8, 20000 % 512);
  EXPECT_EQ(written[4] | written[5] << 8, (20000 + 511) / 512);
  EXPECT_EQ(tree.mode("PROG.EXE"), 0751u);
  EXPECT_EQ(tree.names(), std::vector<std::string>{"PROG.EXE"});

  tree.write("LOCKED.COM", patterned(100), 0444);
  ASSERT_EQ(pc().dos.find_first("D:\\LOCKED.COM", 0xFFFF), DosError::none);
  ASSERT_EQ(record.attribute(), ATTR_ARCHIVE | ATTR_READ_ONLY);
  ASSERT_EQ(file_load("D:\\LOCKED.COM", KIND_COM, record.attribute(), 100), 1);
  image_set_byte(0, 0xCC);
  ASSERT_TRUE(file_write_back().written());
  EXPECT_EQ(tree.read("LOCKED.COM")[0], 0xCC);
  EXPECT_EQ(tree.mode("LOCKED.COM"), 0444u);
}

// The host refuses to let a file grow past a limit, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_signal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_signal_);
  }

 private:
  rlimit old_{};
  sighandler_t old_signal_;
};

TEST_F(FileIoTest, AHostWriteThatStopsPartWayLeavesTheFileWhole) {
  HostTree tree;
  const auto original = exe_file(40000);
  tree.write("PROG.EXE", original);
  std::string error;
  pc().dos.mount('D', make_host_folder_drive(tree.root(), false, error));
  ASSERT_EQ(file_load("D:\\PROG.EXE", KIND_EXE, ATTR_ARCHIVE, 40000), 1);
  image_set_byte(100, 0xCC);
  SaveResult saved;
  {
    FileSizeLimit limit(20000);
    saved = file_write_back();
  }
  EXPECT_FALSE(saved.written());
  EXPECT_EQ(tree.read("PROG.EXE"), original);
  EXPECT_EQ(tree.names(), std::vector<std::string>{"PROG.EXE"});
}

TEST_F(FileIoTest, TheErrorPromptShowsWhatKindOfDiskError) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<MemoryDrive>()> make_drive;
    std::string first_line;
    std::string second_line;
    int16_t code;  // the critical error the drive gave
  };
  const Case cases[] = {
      {"write-protected",
       [] {
         auto drive = std::make_unique<MemoryDrive>();
         drive->set_write_protected(true);
         return drive;
       },
       centred("Disk is write-protected"), centred("Remove the write protection"), 0},
      {"not ready",
       [] {
         auto drive = std::make_unique<MemoryDrive>();
         drive->set_not_ready(true);
         return drive;
       },
       centred("Drive not ready"), std::string(40, ' '), 2},
      {"other", [] { return std::make_unique<FailingDrive>(); }, centred("Disk failure"), std::string(40, ' '), 12},
  };
  for (const auto& c : cases) {
    auto drive = c.make_drive();
    drive->add_file("A.COM", patterned(10));
    pc().dos.mount('E', std::move(drive));
    std::strcpy(file_context().path.data(), "E:\\A.COM");
    file_context().size = 0;
    prompts.clear();
    watch_prompt();
    type("{ESC}");
    const SaveResult saved = image_save();
    EXPECT_FALSE(saved.written()) << c.what;
    EXPECT_EQ(saved.critical_error, c.code) << c.what;
    ASSERT_EQ(prompts.size(), 1u) << c.what;
    EXPECT_EQ(prompts[0], std::string(40, ' ') + "|" + c.first_line + "|" + c.second_line + "|" +
                              std::string(40, ' ') + "|Quit           Retry          Ignore    |")
        << c.what;
    EXPECT_EQ(ui_state().window_count, 0) << c.what;
  }
}

TEST_F(FileIoTest, RetryAfterTheProtectionIsRemovedWritesTheFile) {
  drive_c->add_file("A.COM", patterned(100));
  ASSERT_EQ(load("C:\\A.COM"), 1);
  image_set_byte(0, 0xCC);
  drive_c->set_write_protected(true);
  int waits = 0;
  pc().keyboard.on_wait = [&] {
    if (++waits == 2) drive_c->set_write_protected(false);  // the user opens the shutter while the prompt waits
  };
  type("{RIGHT}{ENTER}");
  EXPECT_TRUE(image_save().written());
  EXPECT_EQ((*drive_c->content("A.COM"))[0], 0xCC);
  EXPECT_EQ(ui_state().window_count, 0);
}

TEST_F(FileIoTest, RetryThenGiveUpLeavesTheFileAsItWas) {
  const auto original = patterned(100);
  drive_c->add_file("A.COM", original);
  ASSERT_EQ(load("C:\\A.COM"), 1);
  image_set_byte(0, 0xCC);
  drive_c->set_write_protected(true);
  watch_prompt();
  type("{RIGHT}{ENTER}r{RIGHT}{RIGHT}{ENTER}");
  EXPECT_FALSE(file_write_back().written());
  // Three prompts: Right Enter, then the hot key of Retry, then Right Right Enter.
  EXPECT_EQ(keys.keys_read(), 6u);
  EXPECT_EQ(drive_c->content("A.COM"), original);
  EXPECT_EQ(ui_state().window_count, 0);
}

TEST_F(FileIoTest, QuitInTheErrorPromptEndsTheRunNormally) {
  drive_c->add_file("A.COM", patterned(100));
  ASSERT_EQ(load("C:\\A.COM"), 1);
  drive_c->set_write_protected(true);
  type("{ENTER}");
  EXPECT_EQ(run_program([] { image_save(); }), 0);
  EXPECT_TRUE(keys.exhausted());
}

}  // namespace
}  // namespace rs::test
