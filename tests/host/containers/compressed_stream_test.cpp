// Files packed by gzip, bzip2, xz and zstd, made by the real tools and cut
// short: the one file they hold (or the tar inside them) gives every byte the
// tool's own decompressor gives, and the container is then damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doubles/memory_store.h"
#include "host/containers/archive_content.h"
#include "host/containers/expansion_budget.h"
#include "support/disk_images.h"

namespace rs::test {
namespace {

struct Packer {
  const char* name;
  const char* pack;     // reads standard input, writes standard output
  const char* unpack;   // the same the other way, giving what it can of a cut file
  size_t trailer;       // how many bytes at the end are the stream's trailer
};

const Packer PACKERS[] = {
    {"gzip", "gzip -c", "gzip -dc", 8},             // CRC-32 and length
    {"bzip2", "bzip2 -c", "bzip2 -dc", 4},          // the stream's CRC
    {"xz", "xz -c", "xz -dc", 12},                  // the stream footer
    {"zstd", "zstd -q -c", "zstd -q -dc", 4},       // the frame's checksum
};

// Text that packs well but not to nothing, of `size` bytes.
std::vector<uint8_t> text_of(size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) text += "line " + std::to_string(line * 7919 % 100003) + " of the notes\n";
  text.resize(size);
  return {text.begin(), text.end()};
}

class CompressedStreamTest : public ::testing::Test {
 protected:
  std::vector<uint8_t> run_filter(const std::string& command, const std::vector<uint8_t>& input) const {
    write_file(dir.file("in"), input);
    // A cut stream makes the tool fail after what it could give.
    run_tool(command + " < " + shell_quoted(dir.file("in")) + " > " + shell_quoted(dir.file("out")) +
             " 2>/dev/null; true");
    return read_file(dir.file("out"));
  }

  // The container read from these bytes, named NOTES.<EXT>.
  OpenedContainer opened(const std::vector<uint8_t>& bytes) const {
    ExpansionBudget budget(bytes.size(), nullptr);
    const std::string name = "NOTES.PAK";
    const std::function<FatStamp()> clock;
    return open_packed_archive(
               {std::make_shared<MemoryStore>(bytes, false), name, budget, clock, disk_image_decoders(), {}})
        .opened;
  }

  static std::vector<uint8_t> content(DosDrive& drive, const DosPath& path) {
    std::unique_ptr<DosFile> file;
    EXPECT_EQ(drive.open(path, OpenMode::read, file), DosError::none);
    if (!file) return {};
    std::vector<uint8_t> bytes(1 << 20);
    size_t count = 0;
    EXPECT_EQ(file->read(bytes, count), DosError::none);
    bytes.resize(count);
    return bytes;
  }

  TempDir dir;
};

TEST_F(CompressedStreamTest, AFileCutBeforeItsTrailerGivesEveryByteTheToolGives) {
  const std::vector<uint8_t> notes = text_of(600'000);
  for (const Packer& packer : PACKERS) {
    SCOPED_TRACE(packer.name);
    std::vector<uint8_t> packed = run_filter(packer.pack, notes);
    const OpenedContainer whole = opened(packed);
    ASSERT_TRUE(whole.drive);
    EXPECT_EQ(whole.read, ContainerRead::whole);
    EXPECT_EQ(content(*whole.drive, {"NOTES"}), notes);

    packed.resize(packed.size() - packer.trailer);
    const OpenedContainer cut = opened(packed);
    ASSERT_TRUE(cut.drive);
    EXPECT_EQ(cut.read, ContainerRead::damaged);
    const std::vector<uint8_t> given = content(*cut.drive, {"NOTES"});
    const std::vector<uint8_t> tool_gives = run_filter(packer.unpack, packed);
    EXPECT_TRUE(given.size() >= tool_gives.size() && std::equal(tool_gives.begin(), tool_gives.end(), given.begin()))
        << "all the tool gives: " << given.size() << " of " << tool_gives.size();
    EXPECT_EQ(given, notes) << "all of it: only the trailer is missing";
  }
}

// Nothing packed is one empty file, not damage.
TEST_F(CompressedStreamTest, NothingPackedIsOneEmptyFile) {
  for (const Packer& packer : PACKERS) {
    SCOPED_TRACE(packer.name);
    const OpenedContainer empty = opened(run_filter(packer.pack, {}));
    ASSERT_TRUE(empty.drive);
    EXPECT_EQ(empty.read, ContainerRead::whole);
    EXPECT_EQ(content(*empty.drive, {"NOTES"}), std::vector<uint8_t>{});
  }
}

// A tar packed by each of them, cut before the trailer: its files, the last
// one too, then damaged.
TEST_F(CompressedStreamTest, ATarInsideACutStreamGivesItsFilesWhole) {
  const std::vector<uint8_t> first = text_of(300'000);
  const std::vector<uint8_t> last = text_of(20'000);
  write_file(dir.file("FIRST.TXT"), first);
  write_file(dir.file("LAST.TXT"), last);
  run_tool("tar -C " + shell_quoted(dir.path()) + " -cf " + shell_quoted(dir.file("notes.tar")) + " FIRST.TXT LAST.TXT");
  const std::vector<uint8_t> tar = read_file(dir.file("notes.tar"));
  for (const Packer& packer : PACKERS) {
    SCOPED_TRACE(packer.name);
    std::vector<uint8_t> packed = run_filter(packer.pack, tar);
    packed.resize(packed.size() - packer.trailer);
    const OpenedContainer cut = opened(packed);
    ASSERT_TRUE(cut.drive);
    EXPECT_EQ(cut.read, ContainerRead::damaged);
    EXPECT_EQ(content(*cut.drive, {"FIRST.TXT"}), first);
    EXPECT_EQ(content(*cut.drive, {"LAST.TXT"}), last);
  }
}

}  // namespace
}  // namespace rs::test
