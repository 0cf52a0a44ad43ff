// The disk-image decoders over images that dsktrans and qemu-img make from
// raw disks that mkfs.fat, sfdisk and the mtools make (or, for forms no
// Debian tool writes, that the tests build from the form's layout): each is
// recognised by its content and gives back the raw image's bytes whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/images/decoders/decoded_floppy.h"
#include "host/images/decoders/libdsk_floppy.h"
#include "host/images/decoders/teledisk_expand.h"
#include "host/images/decoders/vhd_image.h"
#include "host/images/disk_image_decoders.h"
#include "doubles/memory_store.h"
#include "doubles/recording_store.h"
#include "host/whole_transfer.h"
#include "support/case_name.h"
#include "support/image_forms.h"

namespace rs::test {
namespace {

std::vector<uint8_t> all_bytes(const SectorStore& store) {
  std::vector<uint8_t> bytes(store.size());
  EXPECT_TRUE(store.read(0, bytes));
  return bytes;
}

// The decoder of the program's list that recognises a file first.
const DiskImageDecoder& decoder_for(const SectorStore& file) {
  const DiskImageDecoder* decoder = disk_image_decoder(file, disk_image_decoders());
  EXPECT_NE(decoder, nullptr) << "the list ends with raw sectors, which takes any file";
  return decoder ? *decoder : disk_image_decoders().back();
}

std::shared_ptr<SectorStore> decoded(const std::shared_ptr<ImageSource>& source, std::string& error) {
  return decoder_for(*source).decode(DiskImageFile::of(source), error);
}

// Opens a file with the decoder that recognises it, which must be `form`.
std::shared_ptr<SectorStore> open_as(const std::string& path, const std::string& form, std::string& error) {
  const auto source = ImageSource::open(path, error);
  if (!source) return nullptr;
  EXPECT_EQ(decoder_for(*source).name, form) << path;
  return decoded(source, error);
}

void expect_decodes_to(const std::string& path, const std::string& form, const std::vector<uint8_t>& raw) {
  std::string error;
  const auto store = open_as(path, form, error);
  ASSERT_TRUE(store) << path << ": " << error;
  EXPECT_FALSE(store->writable());
  const std::vector<uint8_t> zeros(512);
  EXPECT_FALSE(store->write(0, zeros));
  ASSERT_EQ(store->size(), raw.size()) << path;
  const std::vector<uint8_t> decoded = all_bytes(*store);
  const auto differ = std::mismatch(decoded.begin(), decoded.end(), raw.begin()).first;
  EXPECT_EQ(differ, decoded.end()) << path << " differs from the raw image from byte " << (differ - decoded.begin());
}

struct FormCase {
  std::string name;
  std::string form;  // the decoder's name
  std::function<std::string(const TempDir&, const std::string& raw)> make;
};

std::string written(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  write_file(dir.file(name), bytes);
  return dir.file(name);
}

const std::vector<FormCase>& floppy_cases() {
  static const std::vector<FormCase> cases = {
      {"ImageDisk", "ImageDisk", [](const TempDir& d, const std::string& raw) { return dsktrans_copy(d, raw, "imd", "f.imd"); }},
      {"Teledisk", "Teledisk", [](const TempDir& d, const std::string& raw) { return dsktrans_copy(d, raw, "tele", "f.td0"); }},
      {"TelediskAdvanced", "Teledisk",
       [](const TempDir& d, const std::string& raw) {
         return written(d, "adv.td0", advanced_teledisk(read_file(dsktrans_copy(d, raw, "tele", "n.td0"))));
       }},
      {"CopyQM", "CopyQM", [](const TempDir& d, const std::string& raw) { return dsktrans_copy(d, raw, "copyqm", "f.cqm"); }},
      {"Cfi", "CFI", [](const TempDir& d, const std::string& raw) { return dsktrans_copy(d, raw, "cfi", "f.cfi"); }},
      {"ApriDisk", "ApriDisk",
       [](const TempDir& d, const std::string& raw) { return written(d, "f.dsk", apridisk_image(read_file(raw))); }},
      {"DiskDupe5", "DiskDupe",
       [](const TempDir& d, const std::string& raw) { return written(d, "f5.ddi", diskdupe_image(read_file(raw), 5)); }},
      {"DiskDupe7", "DiskDupe",
       [](const TempDir& d, const std::string& raw) { return written(d, "f7.ddi", diskdupe_image(read_file(raw), 7)); }},
      {"DiskCopy", "DiskCopy",
       [](const TempDir& d, const std::string& raw) { return written(d, "f.dc42", diskcopy_image(read_file(raw))); }},
      {"Vhdx", "VHDX", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vhdx", "", "f.vhdx"); }},
  };
  return cases;
}

const std::vector<FormCase>& hard_disk_cases() {
  static const std::vector<FormCase> cases = {
      {"DynamicVhd", "VHD", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vpc", "subformat=dynamic,force_size=on", "hd.vhd"); }},
      {"Vhdx", "VHDX", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vhdx", "", "hd.vhdx"); }},
      {"FixedVhdx", "VHDX", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vhdx", "subformat=fixed", "fixed.vhdx"); }},
      {"VhdxOfLargeBlocks", "VHDX", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vhdx", "block_size=256M", "big.vhdx"); }},
      {"SparseVmdk", "VMDK", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vmdk", "", "hd.vmdk"); }},
      {"StreamOptimizedVmdk", "VMDK", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vmdk", "subformat=streamOptimized", "so.vmdk"); }},
      {"FlatVmdk", "VMDK", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vmdk", "subformat=monolithicFlat", "flat.vmdk"); }},
      {"SplitVmdk", "VMDK", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vmdk", "subformat=twoGbMaxExtentSparse", "split.vmdk"); }},
      {"Qcow2", "qcow", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "qcow2", "", "hd.qcow2"); }},
      {"Qcow2Compressed", "qcow", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "qcow2 -c", "", "hdc.qcow2"); }},
      {"Qcow1", "qcow", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "qcow", "", "hd.qcow"); }},
      {"DynamicVdi", "VDI", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vdi", "", "hd.vdi"); }},
      {"FixedVdi", "VDI", [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vdi", "static=on", "fixed.vdi"); }},
  };
  return cases;
}

class FloppyFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(FloppyFormTest, GivesBackTheRawFloppy) {
  TempDir dir;
  const std::string raw = make_sample_floppy(dir, "floppy.img");
  expect_decodes_to(GetParam().make(dir, raw), GetParam().form, read_file(raw));
}

INSTANTIATE_TEST_SUITE_P(Forms, FloppyFormTest, testing::ValuesIn(floppy_cases()), CaseName());

class HardDiskFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(HardDiskFormTest, GivesBackTheRawHardDisk) {
  TempDir dir;
  const std::string raw = make_sample_hard_disk(dir, "hd.img");
  expect_decodes_to(GetParam().make(dir, raw), GetParam().form, read_file(raw));
}

INSTANTIATE_TEST_SUITE_P(Forms, HardDiskFormTest, testing::ValuesIn(hard_disk_cases()), CaseName());

TEST(ImageDecoderTest, AFixedVhdIsRawSectorsAndItsFooterIsLeftOff) {
  TempDir dir;
  const std::string raw = make_sample_hard_disk(dir, "hd.img");
  const std::string vhd = qemu_copy(dir, raw, "vpc", "subformat=fixed,force_size=on", "fixed.vhd");
  std::string error;
  const auto source = ImageSource::open(vhd, error);
  ASSERT_TRUE(source) << error;
  EXPECT_TRUE(decoder_for(*source).sectors_as_stored) << "a fixed VHD is served as the raw image it is";
  const auto store = open_vhd_image(source, error);
  ASSERT_TRUE(store) << error;
  EXPECT_TRUE(all_bytes(*store) == read_file(raw));
}

TEST(ImageDecoderTest, RawImagesAndOtherFilesAreNoDecodedForm) {
  TempDir dir;
  const std::string floppy = make_sample_floppy(dir, "floppy.img");
  const std::string text = written(dir, "notes.txt", std::vector<uint8_t>(3000, 'x'));
  for (const std::string& path : {floppy, text}) {
    std::string error;
    const auto source = ImageSource::open(path, error);
    ASSERT_TRUE(source) << error;
    EXPECT_TRUE(decoder_for(*source).sectors_as_stored) << path;
  }
}

// An image read out of an archive comes as an unnamed temporary file.
std::shared_ptr<ImageSource> spooled(const std::string& path) {
  UniqueFd spool(open(std::filesystem::path(path).parent_path().c_str(), O_TMPFILE | O_RDWR, 0600));
  EXPECT_TRUE(spool);
  EXPECT_TRUE(write_all(spool.get(), read_file(path)));
  std::string error;
  auto source = ImageSource::adopt(std::move(spool), "SPOOLED", error);
  EXPECT_TRUE(source) << error;
  return source;
}

TEST(ImageDecoderTest, ImagesInAnUnnamedTemporaryFileDecodeAsTheFileDoes) {
  TempDir dir;
  const std::string floppy = make_sample_floppy(dir, "floppy.img");
  const std::string hard_disk = make_sample_hard_disk(dir, "hd.img");
  const std::vector<std::pair<std::string, std::string>> images = {
      {dsktrans_copy(dir, floppy, "imd", "f.imd"), floppy},
      {qemu_copy(dir, hard_disk, "vmdk", "", "hd.vmdk"), hard_disk},
      {qemu_copy(dir, hard_disk, "qcow2", "", "hd.qcow2"), hard_disk},
      {qemu_copy(dir, hard_disk, "vpc", "subformat=dynamic,force_size=on", "hd.vhd"), hard_disk},
      {qemu_copy(dir, hard_disk, "vdi", "", "hd.vdi"), hard_disk},
  };
  for (const auto& [image, raw] : images) {
    const auto source = spooled(image);
    ASSERT_TRUE(source);
    ASSERT_FALSE(decoder_for(*source).sectors_as_stored) << image;
    std::string error;
    const auto store = decoded(source, error);
    ASSERT_TRUE(store) << image << ": " << error;
    EXPECT_TRUE(all_bytes(*store) == read_file(raw)) << image;
  }
}

TEST(ImageDecoderTest, AnExtentInAFileOfItsOwnCannotBeFoundFromAnUnnamedFile) {
  TempDir dir;
  const std::string raw = make_sample_hard_disk(dir, "hd.img");
  const auto source = spooled(qemu_copy(dir, raw, "vmdk", "subformat=monolithicFlat", "flat.vmdk"));
  ASSERT_TRUE(source);
  std::string error;
  EXPECT_FALSE(decoded(source, error));
  EXPECT_EQ(error,
            "it needs the file flat-flat.vmdk beside it, and a file inside an archive or an image has nothing beside it");
}

TEST(ImageDecoderTest, AnExtentIsLookedForBesideTheDescriptorAlone) {
  TempDir dir;
  const std::string raw = make_sample_hard_disk(dir, "hd.img");
  const std::string descriptor = qemu_copy(dir, raw, "vmdk", "subformat=monolithicFlat", "flat.vmdk");
  std::filesystem::create_directory(dir.file("elsewhere"));
  std::filesystem::rename(dir.file("flat-flat.vmdk"), dir.file("elsewhere/flat-flat.vmdk"));
  std::string text(reinterpret_cast<const char*>(read_file(descriptor).data()), read_file(descriptor).size());
  const std::string named = "\"flat-flat.vmdk\"";
  text.replace(text.find(named), named.size(), "\"" + dir.file("elsewhere/flat-flat.vmdk") + "\"");
  write_file(descriptor, std::vector<uint8_t>(text.begin(), text.end()));
  std::string error;
  EXPECT_FALSE(open_as(descriptor, "VMDK", error));
  EXPECT_EQ(error, "it needs the file flat-flat.vmdk beside it: No such file or directory");
}

// Sector 5 of cylinder 0, head 0: the raw image's sector 4.
constexpr uint64_t MARKED_SECTOR = 4;

struct MarkCase {
  std::string name;
  SectorMark mark;
  bool readable;
};

class ImageDiskMarkTest : public testing::TestWithParam<MarkCase> {};

TEST_P(ImageDiskMarkTest, ASectorMarkedUnreadableIsAReadFault) {
  TempDir dir;
  const std::string raw = make_sample_floppy(dir, "floppy.img");
  const std::vector<uint8_t> raw_bytes = read_file(raw);
  const std::string imd =
      written(dir, "m.imd", imagedisk_marked(read_file(dsktrans_copy(dir, raw, "imd", "f.imd")), 5, GetParam().mark));
  std::string error;
  const auto store = open_as(imd, "ImageDisk", error);
  ASSERT_TRUE(store) << error;
  std::vector<uint8_t> sector(512);
  EXPECT_EQ(store->read(MARKED_SECTOR * 512, sector), GetParam().readable);
  if (GetParam().readable) {
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), raw_bytes.begin() + MARKED_SECTOR * 512));
  }
  std::vector<uint8_t> across(3 * 512);
  EXPECT_EQ(store->read((MARKED_SECTOR - 1) * 512 + 100, across), GetParam().readable) << "a range touching it";
  EXPECT_TRUE(store->read((MARKED_SECTOR - 1) * 512, sector)) << "the sector before";
  EXPECT_TRUE(store->read((MARKED_SECTOR + 1) * 512, sector)) << "the sector after";
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), raw_bytes.begin() + (MARKED_SECTOR + 1) * 512));
}

INSTANTIATE_TEST_SUITE_P(Marks, ImageDiskMarkTest,
                         testing::Values(MarkCase{"DataUnavailable", SectorMark::unavailable, false},
                                         MarkCase{"DataError", SectorMark::data_error, false},
                                         MarkCase{"LeftOutOfItsTrack", SectorMark::left_out, false},
                                         MarkCase{"DeletedDataIsRead", SectorMark::deleted, true}),
                         CaseName());

// libdsk's probe numbers a track's sectors from the lowest it finds there.
TEST(ImageDecoderTest, ABootSectorMarkedUnreadableShiftsNoOtherSector) {
  TempDir dir;
  const std::string raw = make_sample_floppy(dir, "floppy.img");
  const std::vector<uint8_t> raw_bytes = read_file(raw);
  const std::string imd = written(
      dir, "m.imd", imagedisk_marked(read_file(dsktrans_copy(dir, raw, "imd", "f.imd")), 1, SectorMark::unavailable));
  std::string error;
  const auto store = open_as(imd, "ImageDisk", error);
  ASSERT_TRUE(store) << error;
  ASSERT_EQ(store->size(), raw_bytes.size());
  std::vector<uint8_t> sector(512);
  EXPECT_FALSE(store->read(0, sector));
  for (const uint64_t n : {uint64_t{1}, uint64_t{17}, uint64_t{18}, raw_bytes.size() / 512 - 1}) {
    ASSERT_TRUE(store->read(n * 512, sector)) << "sector " << n;
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), raw_bytes.begin() + static_cast<std::ptrdiff_t>(n * 512)))
        << "sector " << n;
  }
}

TEST(ImageDecoderTest, AFloppyGivesTheGeometryOfItsBootSector) {
  TempDir dir;
  const std::string raw = make_sample_floppy(dir, "floppy.img");
  std::string error;
  const auto source = ImageSource::open(dsktrans_copy(dir, raw, "imd", "f.imd"), error);
  ASSERT_TRUE(source) << error;
  const auto floppy = open_libdsk_floppy(*source, FloppyForm::imagedisk, error);
  ASSERT_TRUE(floppy) << error;
  EXPECT_EQ(floppy->geometry().cylinders, 80);
  EXPECT_EQ(floppy->geometry().heads, 2);
  EXPECT_EQ(floppy->geometry().sectors_per_track, 18);
}

// libdsk's CopyQM driver reads past its buffers on this damage (the first
// run of the data made longer) and dies; the decoder's child dies instead of
// the program.
TEST(ImageDecoderTest, ALibdskCrashIsAReasonTheImageCannotBeRead) {
  TempDir dir;
  const std::string raw = make_sample_floppy(dir, "floppy.img");
  std::vector<uint8_t> cqm = read_file(dsktrans_copy(dir, raw, "copyqm", "f.cqm"));
  ASSERT_GT(cqm.size(), 139u);
  cqm[139] = 0x4E;
  std::string error;
  EXPECT_FALSE(open_as(written(dir, "bad.cqm", cqm), "CopyQM", error));
  EXPECT_EQ(error.rfind("a damaged image: libdsk failed on it (signal ", 0), 0u) << error;
}

TEST(ImageDecoderTest, LibdskWritesNeitherTheImageNorAnyOtherFile) {
  TempDir dir;
  const std::string raw = make_sample_floppy(dir, "floppy.img");
  std::vector<std::string> images;
  for (const FormCase& c : floppy_cases()) images.push_back(c.make(dir, raw));
  std::filesystem::create_directory(dir.file("tmp"));
  const char* old_tmpdir = getenv("TMPDIR");
  const std::string kept_tmpdir = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", dir.file("tmp").c_str(), 1);
  for (const std::string& image : images) {
    struct stat before {};
    ASSERT_EQ(stat(image.c_str(), &before), 0);
    const std::vector<uint8_t> bytes = read_file(image);
    std::string error;
    const auto source = ImageSource::open(image, error);
    ASSERT_TRUE(source) << error;
    EXPECT_TRUE(decoded(source, error)) << image << ": " << error;
    struct stat after {};
    ASSERT_EQ(stat(image.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << image;
    EXPECT_TRUE(read_file(image) == bytes) << image;
  }
  if (old_tmpdir) {
    setenv("TMPDIR", kept_tmpdir.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
}

TEST(ImageDecoderTest, AnAdvancedTelediskStreamThatGrowsPastItsLimitIsRefused) {
  TempDir dir;
  const std::string raw = make_sample_floppy(dir, "floppy.img");
  const std::vector<uint8_t> normal = read_file(dsktrans_copy(dir, raw, "tele", "n.td0"));
  const std::vector<uint8_t> advanced = advanced_teledisk(normal);
  const auto whole = teledisk_expand(advanced, normal.size() + 64);
  ASSERT_TRUE(whole);
  EXPECT_TRUE(std::equal(normal.begin(), normal.end(), whole->begin()));
  EXPECT_FALSE(teledisk_expand(advanced, normal.size() / 2));
}

struct DamageCase {
  std::string name;
  std::string format;
  std::string options;
  uint64_t offset;  // where bytes are overwritten
  std::vector<uint8_t> bytes;
  std::string reason;
};

class DamagedHeaderTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedHeaderTest, FailsTheOpenWithAReason) {
  TempDir dir;
  const std::string raw = make_sample_hard_disk(dir, "hd.img");
  const std::string image = qemu_copy(dir, raw, GetParam().format, GetParam().options, "damaged");
  write_bytes_at(image, GetParam().offset, GetParam().bytes);
  std::string error;
  const auto source = ImageSource::open(image, error);
  ASSERT_TRUE(source) << error;
  ASSERT_FALSE(decoder_for(*source).sectors_as_stored);
  EXPECT_FALSE(decoded(source, error));
  EXPECT_EQ(error.substr(0, GetParam().reason.size()), GetParam().reason) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DamagedHeaderTest,
    testing::Values(
        DamageCase{"VdiBlockTable", "vdi", "", 0x200, {0x00, 0x10, 0x00, 0x00}, "a damaged image: its block table names"},
        DamageCase{"VdiBlockSize", "vdi", "", 0x178, {0x00, 0x03, 0x00, 0x00}, "a damaged image: blocks of"},
        DamageCase{"VdiDifferencing", "vdi", "", 0x4C, {0x04}, "it holds only changes to another image"},
        DamageCase{"QcowClusterBits", "qcow2", "", 20, {0x00, 0x00, 0x00, 0x40}, "a damaged image: "},
        DamageCase{"QcowEncrypted", "qcow2", "", 32, {0x00, 0x00, 0x00, 0x01}, "it is encrypted"},
        DamageCase{"VhdBlockTableOffset", "vpc", "subformat=dynamic,force_size=on", 512 + 16,
                   {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, "a damaged image: its block table makes no sense"},
        DamageCase{"VmdkGrainSize", "vmdk", "", 20, {0x03, 0x00, 0x00, 0x00}, "a damaged image: "}),
    CaseName());

class DifferencingVhdTest : public testing::Test {
 protected:
  void SetUp() override {
    raw = make_sample_hard_disk(dir, "hd.img");
    parent = qemu_copy(dir, raw, "vpc", "subformat=dynamic,force_size=on", "parent.vhd");
    changed = read_file(raw);
    for (const uint64_t sector : {uint64_t{2048}, uint64_t{9000}}) {
      ChangedSector change{sector, std::vector<uint8_t>(512, static_cast<uint8_t>(0x5A + sector % 7))};
      std::copy(change.bytes.begin(), change.bytes.end(), changed.begin() + static_cast<std::ptrdiff_t>(sector * 512));
      changes.push_back(change);
    }
  }

  std::string child(const std::string& stored_parent_name, const std::string& identifier_of = {}) {
    return written(dir, "child.vhd",
                   differencing_vhd(identifier_of.empty() ? parent : identifier_of, changed.size(),
                                    stored_parent_name, changes));
  }

  TempDir dir;
  std::string raw;
  std::string parent;
  std::vector<uint8_t> changed;
  std::vector<ChangedSector> changes;
};

TEST_F(DifferencingVhdTest, ReadsWhatItDidNotChangeFromItsParentBesideIt) {
  expect_decodes_to(child("C:\\Images\\parent.vhd"), "VHD", changed);
}

TEST_F(DifferencingVhdTest, AParentNamedElsewhereIsLookedForBesideItAlone) {
  const std::string image = child(dir.file("other/parent.vhd"));
  std::filesystem::create_directory(dir.file("other"));
  std::filesystem::rename(parent, dir.file("other/parent.vhd"));
  std::string error;
  EXPECT_FALSE(open_as(image, "VHD", error));
  EXPECT_EQ(error, "it needs the file parent.vhd beside it: No such file or directory");
}

TEST_F(DifferencingVhdTest, AParentThatIsAnotherImageIsRefused) {
  std::vector<uint8_t> other = read_file(parent);
  other[68] ^= 0xFF;  // another image's identifier
  const std::string image = child("parent.vhd", written(dir, "other.vhd", other));
  std::string error;
  EXPECT_FALSE(open_as(image, "VHD", error));
  EXPECT_EQ(error, "its parent " + parent + " is not the image it was made from");
}

TEST_F(DifferencingVhdTest, AParentLinkedFromElsewhereIsNotFollowed) {
  const std::string image = child("parent.vhd");
  std::filesystem::create_directory(dir.file("other"));
  std::filesystem::rename(parent, dir.file("other/parent.vhd"));
  std::filesystem::create_symlink(dir.file("other/parent.vhd"), parent);
  std::string error;
  EXPECT_FALSE(open_as(image, "VHD", error));
  EXPECT_EQ(error, "it needs the file parent.vhd beside it: Too many levels of symbolic links");
}

// A program file is told from a CFI floppy by its first bytes, without the
// first track of up to 64 KiB being read; a start that could be a CFI track
// opening with a jump is still read whole, and refused when its runs fail.
TEST(CfiRecognition, AFileIsReadPastItsFirstBytesOnlyWhereItsTrackCouldOpenWithAJump) {
  const DiskImageDecoder* cfi = nullptr;
  for (const DiskImageDecoder& decoder : disk_image_decoders()) {
    if (decoder.name == "CFI") cfi = &decoder;
  }
  ASSERT_NE(cfi, nullptr);
  const struct {
    const char* what;
    std::vector<uint8_t> start;
    bool read_past_start;
  } cases[] = {
      {"EXE header", {'M', 'Z', 0x90, 0x00, 0x03, 0x00}, false},
      {"COM opening with a near jump", {0xE9, 0x10, 0x01, 0x00, 0x00}, false},
      {"track of one literal block opening with a jump, cut short", {0xF0, 0x00, 0x00, 0x02, 0xEB, 0x3C, 0x90}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(60000, 0x5A);
    std::copy(c.start.begin(), c.start.end(), bytes.begin());
    const RecordingStore file(std::make_shared<MemoryStore>(bytes));
    EXPECT_FALSE(cfi->recognises(file));
    EXPECT_EQ(file.bytes_read() > 5, c.read_past_start);
  }
}

}  // namespace
}  // namespace rs::test
