// The archives of the BBS years through the container reader: each kind's
// files with their bytes, read by our decoders, liblhasa or a bounded helper;
// what is recognised and not read, told by name; self-extracting programs
// told from ordinary ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "doubles/memory_drive.h"
#include "host/containers/host_container_reader.h"
#include "support/container_samples.h"
#include "support/lzh_samples.h"
#include "support/old_archives.h"
#include "support/old_zip_methods.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/test_bytes.h"
#include "support/unar_samples.h"

namespace rs::test {
namespace {

using Files = std::map<std::string, std::vector<uint8_t>>;

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> bytes_of(const std::filesystem::path& path) {
  const std::string text = read_file(path);
  return {text.begin(), text.end()};
}

std::vector<uint8_t> bytes_from(std::string_view text) { return {text.begin(), text.end()}; }

// A container file on a drive of its own, opened through the reader.
struct OpenedFile {
  MemoryDrive drive;
  std::unique_ptr<ContainerReader> reader = make_container_reader([] { return FatStamp{}; });
  OpenedContainer opened;

  OpenedFile(const std::string& name, std::vector<uint8_t> bytes) {
    drive.add_file(name, std::move(bytes));
    held = reader->holds_container(drive, {name}, {}, static_cast<uint32_t>(drive.content(name)->size()), {});
    opened = reader->open(drive, {name});
  }
  bool held = false;

  // Every file of the content that can be opened, by its DOS path, with its
  // bytes.
  Files files() {
    Files all;
    if (opened.drive) collect({}, all);
    return all;
  }

  DosError open_member(const DosPath& path) {
    std::unique_ptr<DosFile> file;
    return opened.drive->open(path, OpenMode::read, file);
  }

 private:
  void collect(const DosPath& folder, Files& all) {
    std::vector<DirEntry> entries;
    EXPECT_EQ(opened.drive->list(folder, entries), DosError::none);
    for (const DirEntry& entry : entries) {
      if (entry.name == "." || entry.name == "..") continue;
      DosPath path = folder;
      path.push_back(entry.name);
      if (entry.attributes & ATTR_DIRECTORY) {
        collect(path, all);
        continue;
      }
      std::string name;
      for (const auto& part : path) name += (name.empty() ? "" : "\\") + part;
      auto store = opened.drive->file_store(path, false);
      if (!store) continue;  // one that cannot be opened
      std::vector<uint8_t> bytes(entry.size);
      EXPECT_TRUE(store->read(0, bytes)) << name;
      all[name] = bytes;
    }
  }
};

// Each kind made from the inert files (by Debian's writers, or by the tests'
// own encoders where none exists) holds them byte for byte, under their own
// names, and nothing in it can be written.
TEST(OldArchives, EachKindHoldsItsFilesByteForByte) {
  TempFolder folder;
  const InertFiles inert = plant_inert_files(folder.path().string());
  Files planted;
  for (const std::string& name : inert.names()) planted[name] = bytes_of(folder / name);
  std::vector<OldArchiveSample> samples = old_archive_samples();
  samples.insert(samples.end(), self_extractor_samples().begin(), self_extractor_samples().end());
  for (const OldArchiveSample& sample : samples) {
    SCOPED_TRACE(sample.name);
    TempFolder out;
    sample.make(folder.path().string(), inert.names(), (out / sample.host_name).string());
    OpenedFile file(sample.host_name, bytes_of(out / sample.host_name));
    EXPECT_TRUE(file.held);
    EXPECT_EQ(file.opened.read, ContainerRead::whole) << file.opened.format;
    EXPECT_EQ(file.files(), planted);
    ASSERT_TRUE(file.opened.drive);
    std::unique_ptr<DosFile> written;
    EXPECT_EQ(file.opened.drive->open({"INFECTED.COM"}, OpenMode::replace, written), DosError::inside_archive);
  }
}

std::vector<uint8_t> text_like(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes = pattern_bytes(count, seed);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = i % 7 == 3 ? bytes[i] : static_cast<uint8_t>("the quick brown fox\r\n"[bytes[i] % 21]);
  }
  return bytes;
}

// PKZIP 1.x's methods, on members larger than a window and than the LZW
// table, give what unzip gives (Shrink, Implode) and unar (Implode; it
// fails on Shrink streams whose table was partly cleared, which unzip
// reads), and for Reduce, which neither reads, the bytes the tests' encoder
// packed.
TEST(OldArchives, OldZipMethodsGiveWhatUnzipAndUnarGive) {
  struct Case {
    const char* name;
    uint16_t method;
    ImplodeChoice implode;
    std::vector<std::string> reader;
  };
  const Case cases[] = {
      {"shrunk", 1, {}, {"unzip", "-p"}},
      {"imploded, 4 KiB window", 6, {false, false}, {"unzip", "-p"}},
      {"imploded, 8 KiB window and literal tree", 6, {true, true}, {"unzip", "-p"}},
      {"imploded, by unar", 6, {true, false}, {"unar", "-q", "-o", "-"}},
      {"reduced, factor 2", 3, {}, {}},
      {"reduced, factor 3", 4, {}, {}},
  };
  const std::vector<uint8_t> member = text_like(150'000, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto zip = folder / "OLD.ZIP";
    const std::vector<uint8_t> bytes = packed_zip({packed_member("BIG.TXT", c.method, member, c.implode)});
    write_bytes(zip, bytes);
    std::vector<uint8_t> expected = member;
    if (!c.reader.empty()) {
      std::vector<std::string> command = c.reader;
      command.push_back(zip.string());
      const ProcessResult tool = run_process(command);
      ASSERT_EQ(tool.status, 0) << tool.err;
      expected.assign(tool.out.begin(), tool.out.end());
    }
    OpenedFile file("OLD.ZIP", bytes);
    const Files files = file.files();
    ASSERT_EQ(files.count("BIG.TXT"), 1u);
    EXPECT_EQ(files.at("BIG.TXT"), expected);
  }
}

// A member of a method neither our decoders nor libarchive (nor liblhasa)
// read, in a ZIP, an LZH or a RAR, is listed and says why it cannot be
// opened; its neighbours open.
TEST(OldArchives, MembersOfMethodsNotReadAreListedAndSaySo) {
  const std::vector<uint8_t> text = text_like(2000, 3);
  PackedZipMember deflate64 = packed_member("ODD.COM", 0, text);
  deflate64.method = 9;
  OpenedFile zip("ODD.ZIP", packed_zip({deflate64, packed_member("PLAIN.COM", 0, text)}));
  EXPECT_EQ(zip.open_member({"ODD.COM"}), DosError::unsupported_method);
  EXPECT_EQ(zip.open_member({"PLAIN.COM"}), DosError::none);

  OpenedFile lzh("ODD.LZH", lzh_archive_of({{"ODD.COM", "-lh9-", text}, {"PLAIN.COM", "-lh0-", text}}));
  EXPECT_EQ(lzh.open_member({"ODD.COM"}), DosError::unsupported_method);
  EXPECT_EQ(lzh.open_member({"PLAIN.COM"}), DosError::none);

  // RAR 2.0's packing, which libarchive would take for RAR 2.9's.
  OpenedFile rar("ODD.RAR", stored_rar({{"ODD.COM", text}, {"PLAIN.COM", text}}, {0x33, 0x30}));
  EXPECT_EQ(rar.opened.read, ContainerRead::whole);
  EXPECT_EQ(rar.open_member({"ODD.COM"}), DosError::unsupported_method);
  EXPECT_EQ(rar.files(), (Files{{"PLAIN.COM", text}}));
}

std::vector<uint8_t> with_tail(std::vector<uint8_t> head, size_t size = 512) {
  head.resize(std::max(size, head.size()), 0x20);
  return head;
}

// The files of a multi-volume set the real tools make, in their order.
std::vector<std::vector<uint8_t>> volumes(const std::string& command, const std::string& pattern) {
  TempFolder folder;
  write_bytes(folder / "BIG.BIN", pattern_bytes(200'000, 1));
  EXPECT_EQ(run_process({"sh", "-c", command}, {folder.path().string(), {}}).status, 0) << command;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(pattern) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::vector<uint8_t>> parts;
  for (const auto& name : names) parts.push_back(bytes_of(folder / name));
  return parts;
}

// Formats the reader knows and does not read, and the parts of multi-volume
// sets (as zip and arj make them), are containers whose opening says what
// they are and reads nothing.
TEST(OldArchives, FormatsKnownButNotReadAreToldByName) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string format;
  };
  std::vector<Case> cases = {
      {"HA", with_tail(bytes_from(std::string_view("HA\x02\x00\x21", 5))), "HA"},
      {"Squeeze It", with_tail(bytes_from("HLSQZ1")), "Squeeze It"},
      {"UC2", with_tail(bytes_from("UC2\x1A")), "UC2"},
      {"HYP, packed", with_tail(bytes_from("\x1AHP%")), "HYP"},
      {"HYP, stored", with_tail(bytes_from("\x1AST%")), "HYP"},
      {"Quantum", with_tail(bytes_from(std::string_view("DS\x00\x16\x02\x00\x13\x00", 8))), "Quantum"},
      {"RAR 1.3", with_tail(bytes_from("RE~^")), "RAR 1.3"},
      {"RAR 4 volume",
       with_tail(bytes_from(std::string_view("Rar!\x1A\x07\x00\x00\x00\x73\x01\x00\x0D\x00", 14))),
       "a part of a multi-volume RAR"},
      {"RAR 5 volume", with_tail(bytes_from(std::string_view("Rar!\x1A\x07\x01\x00\0\0\0\0\x03\x01\x00\x01", 16))),
       "a part of a multi-volume RAR"},
  };
  const auto zips = volumes("zip -q -s 64k PARTS.ZIP BIG.BIN", "PARTS.");
  ASSERT_GE(zips.size(), 3u);
  cases.push_back({"ZIP, first volume", zips[1], "a part of a multi-volume ZIP"});
  // A later volume is told only where it starts with a member's header: one
  // whose end record names its disk.
  std::vector<uint8_t> last_volume = stored_zip({{"X.COM", {0xC3}}});
  last_volume[last_volume.size() - 22 + 4] = 1;
  last_volume[last_volume.size() - 22 + 6] = 1;
  cases.push_back({"ZIP, a later volume", last_volume, "a part of a multi-volume ZIP"});
  const auto arjs = volumes("arj a -y -v50k PARTS.ARJ BIG.BIN >/dev/null", "PARTS.");
  ASSERT_GE(arjs.size(), 3u);
  for (const auto& part : arjs) cases.push_back({"ARJ volume", part, "a part of a multi-volume ARJ"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedFile file("FILE", c.bytes);
    EXPECT_TRUE(file.held);
    EXPECT_EQ(file.opened.read, ContainerRead::unsupported_format);
    EXPECT_EQ(file.opened.format, c.format);
    EXPECT_FALSE(file.opened.drive);
  }
}

// A helper that fails (arj over an archive cut short) leaves the archive
// damaged; what it wrote before the damage is there.
TEST(OldArchives, ArchiveAHelperFailsOnIsDamagedAndKeepsWhatCameBefore) {
  TempFolder folder;
  write_bytes(folder / "A.TXT", bytes_from("first member"));
  write_bytes(folder / "B.BIN", pattern_bytes(100'000, 4));
  ASSERT_EQ(run_process({"arj", "a", "-y", "-m0", "CUT.ARJ", "A.TXT", "B.BIN"}, {folder.path().string(), {}}).status, 0);
  std::vector<uint8_t> cut = bytes_of(folder / "CUT.ARJ");
  cut.resize(cut.size() / 2);
  OpenedFile file("CUT.ARJ", cut);
  EXPECT_EQ(file.opened.read, ContainerRead::damaged);
  const Files files = file.files();
  ASSERT_EQ(files.count("A.TXT"), 1u);
  EXPECT_EQ(files.at("A.TXT"), bytes_from("first member"));
}

// A squeezed file holds the one file it was made from, under the name its
// header keeps.
TEST(OldArchives, SqueezedFileHoldsTheFileUnderItsOwnName) {
  std::vector<uint8_t> text = text_like(5000, 9);
  text.insert(text.end(), {0x90, 0x90, 0x00, 0x90});
  OpenedFile file("NOTES.TQT", squeezed_file("NOTES.TXT", text));
  EXPECT_EQ(file.opened.read, ContainerRead::whole);
  EXPECT_EQ(file.files(), (Files{{"NOTES.TXT", text}}));
}

// Only a DOS program whose file goes on past the program with an archive
// where it ends (or a ZIP's end record at the end) is a container; the
// program still is a program.
TEST(OldArchives, SelfExtractorsAreToldFromOrdinaryPrograms) {
  const std::vector<uint8_t> zip = stored_zip({{"X.COM", {0xC3}}});
  auto program = [](size_t size, const std::vector<uint8_t>& behind) {
    std::vector<uint8_t> bytes = self_extractor_stub(size);
    bytes.insert(bytes.end(), behind.begin(), behind.end());
    return bytes;
  };
  std::vector<uint8_t> windows = program(1024, zip);
  windows[0x18] = 0x40;
  windows[0x3C] = 0x80;
  windows[0x80] = 'P';
  windows[0x81] = 'E';
  std::vector<uint8_t> padded_zip(300, 0);
  padded_zip.insert(padded_zip.end(), zip.begin(), zip.end());
  const std::pair<std::string, std::vector<uint8_t>> cases[] = {
      {"", program(3000, {})},
      {"", program(3000, pattern_bytes(5000, 2))},
      {"", windows},
      {"ZIP behind the stub", program(3000, zip)},
      {"ZIP found by its end record", program(3000, padded_zip)},
  };
  for (const auto& [what, bytes] : cases) {
    OpenedFile file("SETUP.EXE", bytes);
    EXPECT_EQ(file.held, !what.empty()) << what;
    if (what.empty()) continue;
    EXPECT_EQ(file.files(), (Files{{"X.COM", {0xC3}}})) << what;
  }
}

// Seeds of the container fuzzer: one of each old kind, made by the builders
// above, and one of each format known but not read. Byte 0 chooses the
// file's name in the fuzzer.
TEST(OldArchives, FuzzSeeds) {
  if (!std::getenv("RETROSCAN_WRITE_SEEDS")) GTEST_SKIP() << "RETROSCAN_WRITE_SEEDS is not set";
  const auto corpus = std::filesystem::path(RETROSCAN_SOURCE_DIR) / "fuzz" / "corpus" / "container";
  auto seed = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> input = {0};
    input.insert(input.end(), bytes.begin(), bytes.end());
    write_bytes(corpus / name, input);
  };
  TempFolder folder;
  write_bytes(folder / "A.COM", text_like(3000, 1));
  write_bytes(folder / "B.TXT", text_like(2000, 2));
  std::vector<OldArchiveSample> samples = old_archive_samples();
  samples.insert(samples.end(), self_extractor_samples().begin(), self_extractor_samples().end());
  for (const OldArchiveSample& sample : samples) {
    TempFolder out;
    sample.make(folder.path().string(), {"A.COM", "B.TXT"}, (out / sample.host_name).string());
    std::string name = "old_" + sample.host_name;
    for (char& c : name) c = c == '.' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    seed(name, bytes_of(out / sample.host_name));
  }
  seed("old_squeezed", squeezed_file("A.COM", text_like(3000, 1)));
  seed("old_ha", with_tail(bytes_from(std::string_view("HA\x02\x00\x21", 5))));
  seed("old_squeeze_it", with_tail(bytes_from("HLSQZ1")));
  seed("old_rar_volume", with_tail(bytes_from(std::string_view("Rar!\x1A\x07\x00\x00\x00\x73\x01\x00\x0D\x00", 14))));
}

}  // namespace
}  // namespace rs::test
