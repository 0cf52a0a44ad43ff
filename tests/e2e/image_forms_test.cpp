// Disk images in the forms emulators and archivists keep them, made by
// dsktrans and qemu-img from a raw floppy and a raw partitioned hard disk
// that hold inert infected files (the floppy an infected boot sector too):
// each form gives the same finds as its raw image, named with --drive and
// met in the walk, alone and inside a ZIP, and a repair never writes into a
// decoded one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/json_records.h"
#include "support/boot_infection.h"
#include "support/case_name.h"
#include "support/container_samples.h"
#include "support/image_forms.h"
#include "support/repair_cases.h"

namespace rs::test {
namespace {

using nlohmann::json;

constexpr int BOOT_ROW = 4;  // its clean copy lies where a 1.44M floppy has room for it
constexpr DiskGeometry FLOPPY_GEOMETRY{80, 2, 18};

struct FormCase {
  std::string name;
  bool floppy;
  std::string form;  // as lines and records name it; empty for a form served as raw sectors
  std::string file;  // its name in the walk
  std::function<std::string(const TempDir&, const std::string& raw)> make;
};

const std::vector<FormCase>& form_cases() {
  static const std::vector<FormCase> cases = {
      {"ImageDisk", true, "ImageDisk", "DISK.IMD",
       [](const TempDir& d, const std::string& raw) { return dsktrans_copy(d, raw, "imd", "DISK.IMD"); }},
      {"Teledisk", true, "Teledisk", "DISK.TD0",
       [](const TempDir& d, const std::string& raw) { return dsktrans_copy(d, raw, "tele", "DISK.TD0"); }},
      {"CopyQM", true, "CopyQM", "DISK.CQM",
       [](const TempDir& d, const std::string& raw) { return dsktrans_copy(d, raw, "copyqm", "DISK.CQM"); }},
      {"DynamicVhd", false, "VHD", "DISK.VHD",
       [](const TempDir& d, const std::string& raw) {
         return qemu_copy(d, raw, "vpc", "subformat=dynamic,force_size=on", "DISK.VHD");
       }},
      {"FixedVhd", false, "", "FIXED.VHD",
       [](const TempDir& d, const std::string& raw) {
         return qemu_copy(d, raw, "vpc", "subformat=fixed,force_size=on", "FIXED.VHD");
       }},
      {"Vhdx", false, "VHDX", "DISK.VHX",
       [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vhdx", "", "DISK.VHX"); }},
      {"FloppyVhdx", true, "VHDX", "FLOPPY.VHX",
       [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vhdx", "", "FLOPPY.VHX"); }},
      {"Vmdk", false, "VMDK", "DISK.VMD",
       [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vmdk", "", "DISK.VMD"); }},
      {"Qcow2", false, "qcow", "DISK.QC2",
       [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "qcow2", "", "DISK.QC2"); }},
      {"Vdi", false, "VDI", "DISK.VDI",
       [](const TempDir& d, const std::string& raw) { return qemu_copy(d, raw, "vdi", "", "DISK.VDI"); }},
  };
  return cases;
}

std::vector<uint8_t> sector_bytes(const Sector& sector) { return {sector.begin(), sector.end()}; }

class DiskImageFormTest : public EndToEndTest {
 protected:
  // The files every sample holds: a program no repair mends, one a repair
  // mends, and a clean text.
  void plant(const ToolImage& image) {
    tool_put(work, image, "INFECTED.EXE", infected_exe());
    tool_put(work, image, "GAME.COM", repairable.file);
    tool_put(work, image, "README.TXT", pattern_bytes(3000, 1));
  }

  // A 1.44M floppy whose boot sector holds row BOOT_ROW's signature, the
  // clean sector kept where that virus keeps it.
  std::string raw_floppy() {
    const ToolImage image = make_fat_image(work, "floppy.img", 1440);
    plant(image);
    std::vector<uint8_t> bytes = read_file(image.path);
    Sector clean{};
    std::copy_n(bytes.begin(), SECTOR_BYTES, clean.begin());
    const uint32_t last = FLOPPY_GEOMETRY.total_sectors() - 1;
    const uint32_t copy_at = clean_copy_lba(BOOT_ROW, FLOPPY_GEOMETRY, false, last);
    write_bytes_at(image.path, uint64_t{copy_at} * SECTOR_BYTES, sector_bytes(clean));
    write_bytes_at(image.path, 0, sector_bytes(infected_sector(clean, BOOT_ROW, FLOPPY_GEOMETRY, last, clean)));
    return image.path;
  }

  std::string raw_hard_disk() {
    const PartitionedImage image = make_partitioned_image(work, "hd.img", 40, {"start=2048, type=6"});
    plant(image.volume(1));
    return image.path;
  }

  // A batch run's records; its finds keep the status 0.
  std::vector<json> records(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--json", "-", "--no-found-status"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    run = batch(all);
    EXPECT_EQ(run.status(), 0) << run.err();
    return json_records(run.process.out);
  }

  // What a run found under `below` (a DOS path, its part that names the
  // image left out): each infected file and boot sector, in order.
  static std::vector<std::string> finds(const std::vector<json>& lines, const std::string& below = {}) {
    std::vector<std::string> found;
    for (const json& line : lines) {
      const std::string path = line.contains("dos_path") ? line["dos_path"].get<std::string>() : "";
      if (path.rfind(below, 0) != 0) continue;
      const std::string inner = path.substr(below.size());
      if (line["record"] == "infected_file") {
        found.push_back("file " + inner + ": " + line["virus"].get<std::string>());
      } else if (line["record"] == "boot_sector") {
        found.push_back("boot " + inner + " " + line["sector"].get<std::string>() + ": " +
                        line["virus"].get<std::string>());
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  const Infection repairable = infect(repair_case("R55_row64"));
  BatchRun run;
};

class ImageFormsTest : public DiskImageFormTest, public ::testing::WithParamInterface<FormCase> {
 protected:
  std::string raw_image() { return GetParam().floppy ? raw_floppy() : raw_hard_disk(); }
  std::string drive_option(const std::string& path) const { return (GetParam().floppy ? "A:=" : "C:=") + path; }
  std::string letter() const { return GetParam().floppy ? "A:" : "C:"; }
};

TEST_P(ImageFormsTest, NamedWithDriveGivesTheFindsOfTheRawImage) {
  const std::string raw = raw_image();
  const std::string image = GetParam().make(work, raw);
  const auto raw_lines = records({"--drive", drive_option(raw), letter(), "-a"});
  const auto lines = records({"--drive", drive_option(image), letter(), "-a"});
  const std::vector<std::string> expected = finds(raw_lines);
  ASSERT_EQ(expected.size(), GetParam().floppy ? 3u : 2u) << "two files, and the floppy's boot sector";
  EXPECT_EQ(finds(lines), expected);
  if (GetParam().floppy) {
    ASSERT_EQ(of_kind(lines, "boot_sector").size(), 1u);
    EXPECT_EQ(of_kind(lines, "boot_sector").front()["virus"], boot_virus_name(BOOT_ROW));
  }
  for (const json& found : of_kind(lines, "infected_file")) {
    EXPECT_EQ(found.value("image_form", ""), GetParam().form) << found;
  }
}

TEST_P(ImageFormsTest, MetInTheWalkAloneAndInAZipGivesTheFindsOfTheRawImage) {
  const std::string raw = raw_image();
  const std::string image = GetParam().make(work, raw);
  c_drive.folder("RAW");
  c_drive.folder("FORM");
  c_drive.write("RAW/DISK.IMG", read_file(raw));
  c_drive.write("FORM/" + GetParam().file, read_file(image));
  run_tool("cd " + shell_quoted(c_drive.root()) + " && zip -q -j RAW/D.ZIP RAW/DISK.IMG && zip -q -j FORM/D.ZIP " +
           shell_quoted("FORM/" + GetParam().file));
  const auto lines = records({"C:\\", "-a"});
  const std::vector<std::string> expected = finds(lines, "C:\\RAW\\DISK.IMG");
  ASSERT_EQ(expected.size(), GetParam().floppy ? 3u : 2u) << run.process.out;
  EXPECT_EQ(finds(lines, "C:\\RAW\\D.ZIP\\DISK.IMG"), expected);
  EXPECT_EQ(finds(lines, "C:\\FORM\\" + GetParam().file), expected);
  EXPECT_EQ(finds(lines, "C:\\FORM\\D.ZIP\\" + GetParam().file), expected) << run.process.out;
}

TEST_P(ImageFormsTest, RepairWritesNothingIntoADecodedImage) {
  const std::string raw = raw_image();
  const std::string image = GetParam().make(work, raw);
  const std::vector<uint8_t> before = read_file(image);
  const auto lines = records({"--printer", printer_path(), "--drive", drive_option(image), letter(), "-a", "-r", "-p"});
  const std::string printed = printer_output();
  const json game = [&] {
    for (const json& found : of_kind(lines, "infected_file")) {
      if (found["dos_path"].get<std::string>().ends_with("GAME.COM")) return found;
    }
    return json();
  }();
  ASSERT_TRUE(game.is_object()) << run.process.out;
  if (GetParam().form.empty()) {
    EXPECT_EQ(game["repair"]["result"], "repaired") << "a form that is raw sectors is written as a raw image is";
    EXPECT_FALSE(read_file(image) == before);
    return;
  }
  const std::string kept_as = "a disk image kept as " + GetParam().form + " is only read";
  EXPECT_TRUE(contains(printed, "  not written: " + kept_as + "; convert it to raw\n")) << printed;
  EXPECT_EQ(game["repair"]["result"], "read_only_image");
  EXPECT_EQ(game["repair"]["reason"], kept_as);
  if (GetParam().floppy) {
    EXPECT_TRUE(contains(printed, "  boot sector not written: " + kept_as + "\n")) << printed;
  }
  EXPECT_TRUE(read_file(image) == before) << "the image is byte for byte as it was";
  EXPECT_FALSE(std::filesystem::exists(image + ".boot-0.bak")) << "nothing is kept of a sector not written";
}

TEST_P(ImageFormsTest, RepairInTheWalkWritesNothingIntoADecodedImage) {
  const std::string raw = raw_image();
  const std::vector<uint8_t> image = read_file(GetParam().make(work, raw));
  c_drive.write(GetParam().file, image);
  const auto lines = records({"C:\\", "-a", "-r"});
  size_t read_only = 0;
  for (const json& found : of_kind(lines, "infected_file")) {
    if (found["repair"]["result"] == "read_only_image") ++read_only;
  }
  EXPECT_EQ(read_only, GetParam().form.empty() ? 0u : 1u) << run.process.out;
  if (!GetParam().form.empty()) {
    EXPECT_TRUE(c_drive.read(GetParam().file) == image);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ImageFormsTest, ::testing::ValuesIn(form_cases()), CaseName());

TEST_F(DiskImageFormTest, AnImageIsKnownByItsContentWhateverItsName) {
  const std::string floppy = dsktrans_copy(work, raw_floppy(), "imd", "HD.VHD");
  const std::string hard_disk = qemu_copy(work, raw_hard_disk(), "vpc", "subformat=dynamic,force_size=on", "DISK1.IMD");
  const auto lines = records({"--drive", "A:=" + floppy, "--drive", "C:=" + hard_disk, "A:"});
  EXPECT_EQ(finds(lines).size(), 3u) << run.process.out;
  const json start = lines.front();
  EXPECT_EQ(start["drives"][0]["image_form"], "ImageDisk") << start;
  EXPECT_EQ(start["drives"][1]["image_form"], "VHD") << start;
}

// A partition of a VHD named with @N, and its file system named by its byte
// with @@, as for a raw image.
TEST_F(DiskImageFormTest, APartitionOrAnOffsetOfADecodedImageIsNamedAsOfARawOne) {
  const std::string raw = raw_hard_disk();
  const std::string vhd = qemu_copy(work, raw, "vpc", "subformat=dynamic,force_size=on", "DISK.VHD");
  const std::vector<std::string> expected = finds(records({"--drive", "C:=" + raw, "C:"}));
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(finds(records({"--drive", "C:=" + vhd + "@1", "C:"})), expected);
  EXPECT_EQ(finds(records({"--drive", "C:=" + vhd + "@@1M", "C:"})), expected);
  run = batch({"--drive", "C:=" + vhd + "@2", "C:"});
  EXPECT_EQ(run.status(), 2);
  EXPECT_TRUE(contains(run.err(), "the disk has no partition 2 (it has 1)")) << run.err();
}

// A differencing VHD is read with its parent where the parent lies beside
// it; inside an archive nothing lies beside it, and neither does the extent
// of a VMDK descriptor: each is one line and a record, with the reason.
TEST_F(DiskImageFormTest, AnImageThatNeedsAFileBesideItIsReadOnlyWhereTheFileIs) {
  const std::string raw = raw_hard_disk();
  const std::string parent = qemu_copy(work, raw, "vpc", "subformat=dynamic,force_size=on", "PARENT.VHD");
  const uint64_t last_sector = read_file(raw).size() / SECTOR_BYTES - 1;
  const std::vector<uint8_t> child =
      differencing_vhd(parent, read_file(raw).size(), "C:\\IMAGES\\PARENT.VHD",
                       {{last_sector, std::vector<uint8_t>(SECTOR_BYTES, 0x5A)}});
  const std::string flat = qemu_copy(work, raw, "vmdk", "subformat=monolithicFlat", "FLAT.VMD");
  c_drive.folder("LOOSE");
  c_drive.write("LOOSE/PARENT.VHD", read_file(parent));
  c_drive.write("LOOSE/CHILD.VHD", child);
  write_file(work.file("CHILD.VHD"), child);
  run_tool("cd " + shell_quoted(work.path()) + " && zip -q " + shell_quoted(c_drive.path("D.ZIP")) +
           " CHILD.VHD FLAT.VMD");
  const auto walked = records({"--printer", printer_path(), "C:\\", "-p"});
  EXPECT_EQ(finds(walked, "C:\\LOOSE\\CHILD.VHD\\PART1"), finds(walked, "C:\\LOOSE\\PARENT.VHD\\PART1"));
  EXPECT_EQ(finds(walked, "C:\\LOOSE\\CHILD.VHD").size(), 2u) << run.process.out;
  const std::string printed = printer_output();
  EXPECT_TRUE(contains(printed, "Disk image not read: C:\\D.ZIP\\CHILD.VHD (VHD: it needs the file PARENT.VHD "
                                "beside it, and a file inside an archive or an image has nothing beside it)\n"))
      << printed;
  EXPECT_TRUE(contains(printed, "Disk image not read: C:\\D.ZIP\\FLAT.VMD (VMDK: it needs the file "))
      << printed;
  size_t not_read = 0;
  for (const json& line : of_kind(walked, "not_examined")) {
    if (line["reason"] == "image_not_read") ++not_read;
  }
  EXPECT_EQ(not_read, 2u) << run.process.out;
}

// A VHDX whose log still holds an entry is not read as if its tables were
// whole: one line and a record, with the reason.
TEST_F(DiskImageFormTest, AVhdxNotClosedCleanlyIsNotReadAndSaysWhy) {
  const std::string image = qemu_copy(work, raw_hard_disk(), "vhdx", "", "DIRTY.VHX");
  vhdx_log_left(image, VhdxLog::whole_entry);
  c_drive.write("DIRTY.VHX", read_file(image));
  const auto walked = records({"--printer", printer_path(), "C:\\", "-p"});
  EXPECT_TRUE(finds(walked).empty()) << run.process.out;
  const std::string printed = printer_output();
  EXPECT_TRUE(contains(printed, "Disk image not read: C:\\DIRTY.VHX (VHDX: it was not closed cleanly: its log "
                                "holds changes not yet written into the image)\n"))
      << printed;
  const auto not_read = of_kind(walked, "not_examined");
  ASSERT_EQ(not_read.size(), 1u) << run.process.out;
  EXPECT_EQ(not_read.front()["reason"], "image_not_read");
}

// A VHD on a CD image is read as on a folder.
TEST_F(DiskImageFormTest, AVhdOnACdImageGivesTheFindsOfTheRawImage) {
  const std::string raw = raw_hard_disk();
  std::filesystem::create_directory(work.file("cd"));
  std::filesystem::copy_file(qemu_copy(work, raw, "vpc", "subformat=dynamic,force_size=on", "DISK.VHD"),
                             work.file("cd/DISK.VHD"));
  run_tool("xorriso -as mkisofs -quiet -J -R -o " + shell_quoted(c_drive.path("CD.ISO")) + " " +
           shell_quoted(work.file("cd")) + " 2>&1");
  const std::vector<std::string> expected = finds(records({"--drive", "C:=" + raw, "C:"}), "C:\\");
  const auto lines = records({"C:\\"});
  EXPECT_EQ(finds(lines, "C:\\CD.ISO\\DISK.VHD\\PART1\\"), expected) << run.process.out;
}

// The README's way to repair an image kept in another form, pasted into bash
// in a folder that holds a dynamic VHD and an ImageDisk floppy.
TEST_F(DiskImageFormTest, TheReadmeConversionToRawRepairsAnImage) {
  std::ifstream readme(std::string(RETROSCAN_SOURCE_DIR) + "/README.md");
  // Run as a person runs them, a repair's find ending with 0.
  std::string script = "retroscan() { \"$RETROSCAN\" --batch --no-found-status \"$@\"; }\n";
  bool in_block = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("qemu-img convert -O raw hd.vhd hd.img", 0) == 0) in_block = true;
    if (!in_block) continue;
    if (line.rfind("```", 0) == 0) break;
    script += line.substr(0, line.find("  #")) + " >/dev/null 2>&1 || exit 1\n";
  }
  ASSERT_TRUE(in_block) << "the README's block of conversions";
  TempDir folder;
  std::filesystem::copy_file(qemu_copy(work, raw_hard_disk(), "vpc", "subformat=dynamic,force_size=on", "hd.vhd"),
                             folder.file("hd.vhd"));
  std::filesystem::copy_file(dsktrans_copy(work, raw_floppy(), "imd", "DISK1.IMD"), folder.file("DISK1.IMD"));
  const ProcessResult converted =
      run_process({"bash", "--norc", "--noprofile", "-c", script}, {folder.path(), {"RETROSCAN=" + retroscan_binary()}});
  ASSERT_EQ(converted.status, 0) << script << converted.err;
  for (const std::string image : {"hd-repaired.vhd", "DISK1-REPAIRED.IMD"}) {
    const auto lines = records({"--drive", "C:=" + folder.file(image), "C:\\", "-a"});
    const std::vector<std::string> found = finds(lines);
    EXPECT_TRUE(std::none_of(found.begin(), found.end(), [](const std::string& f) { return contains(f, "GAME.COM"); }))
        << image << ": " << run.process.out;
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const std::string& f) { return contains(f, "INFECTED.EXE"); }))
        << image << ": no repair mends it";
  }
}

// A floppy of another system (no boot sector, no FAT) kept as ImageDisk is
// no DOS disk: the walk passes over it as over any other file.
TEST_F(DiskImageFormTest, AnImageDiskFloppyOfNoDosDiskIsAPlainFile) {
  const std::string raw = work.file("other.img");
  write_file(raw, pattern_bytes(1440 * 1024, 7));
  run_tool("dsktrans -itype raw -otype imd -format pcw1440 " + shell_quoted(raw) + " " +
           shell_quoted(work.file("OTHER.IMD")) + " >/dev/null 2>&1");
  c_drive.write("OTHER.IMD", read_file(work.file("OTHER.IMD")));
  const auto lines = records({"--printer", printer_path(), "C:\\", "-e", "-p"});
  EXPECT_TRUE(of_kind(lines, "not_examined").empty()) << run.process.out;
  EXPECT_FALSE(contains(printer_output(), "OTHER.IMD")) << printer_output();
}

// The disk holds one FAT16 partition at its start and nothing else: its
// blocks are read as the walk reaches them, never the whole table of a
// disk of 2,000 GB.
TEST_F(DiskImageFormTest, ASparseDiskOfTwoThousandGigabytesIsReadAsTheWalkNeedsIt) {
  const std::string raw = work.file("big.raw");
  run_tool("truncate -s 2000G " + shell_quoted(raw) + " && echo 'start=2048, size=1048576, type=6' | sfdisk -q " +
           shell_quoted(raw) + " && mkfs.fat -F 16 --offset 2048 " + shell_quoted(raw) + " 524288 >/dev/null");
  tool_put(work, ToolImage{raw, 2048 * uint64_t{512}}, "GAME.COM", repairable.file);
  for (const auto& [format, options] : std::vector<std::pair<std::string, std::string>>{
           {"vpc", "subformat=dynamic,force_size=on"}, {"vhdx", ""}, {"qcow2", ""}}) {
    const std::string sparse = qemu_copy(work, raw, format, options, "big." + format);
    const auto lines = records({"--drive", "C:=" + sparse, "C:"});
    const std::vector<std::string> found = finds(lines);
    ASSERT_EQ(found.size(), 1u) << format << ": " << run.process.out;
    EXPECT_TRUE(found.front().starts_with("file C:\\GAME.COM: ")) << found.front();
  }
}

}  // namespace
}  // namespace rs::test
