// Containers that try the walk: nested deep, bombs, names that lead out,
// damage, encryption; and disk images inside containers, with their boot
// sectors and their repairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "disk/boot_viruses.h"
#include "e2e/e2e_fixture.h"
#include "support/container_samples.h"
#include "support/fat_builder.h"
#include "support/repair_cases.h"

namespace rs::test {
namespace {

class ContainerLimitsTest : public EndToEndTest {
 protected:
  // A batch run of one DOS word with -a -p -s; the printer's lines. The run
  // ends with 0 unless something went wrong: finds keep that status.
  std::string printed_scan(const std::string& word, const std::vector<std::string>& more = {},
                           const std::vector<std::string>& environment = {}) {
    std::filesystem::remove(printer_path());
    std::vector<std::string> arguments = {"--no-found-status", "--printer", printer_path(), word, "-a", "-p", "-s"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const BatchRun run = batch(arguments, environment);
    EXPECT_EQ(run.status(), 0) << word << ": " << run.err();
    return std::filesystem::exists(printer_path()) ? printer_output() : std::string();
  }

  static int repairable_row() { return repair_case("R55_row64").row; }
  static std::string found(const std::string& path, int row) {
    return "Infected: " + path + "\n  found virus " + virus_name(row) + "\n";
  }
  static std::string boot_found(const std::string& path, int index) {
    return "The boot sector of " + path + " holds a virus:\n" + boot_virus_name(index) + " \n";
  }

  // A floppy image holding one infected file, its boot sector carrying the
  // signature of boot virus `boot_index`.
  std::string infected_floppy(const std::string& name, int boot_index) const {
    const std::string path = work.file(name);
    run_tool("mkfs.fat -C " + shell_quoted(path) + " 1440 >/dev/null");
    tool_put(work, ToolImage{path}, "TETRIS.COM", infected_com(40));
    const auto& row = boot_virus_table[boot_index];
    write_bytes_at(path, row.offset, {row.signature.begin(), row.signature.end()});
    return path;
  }
};

// A floppy image inside a ZIP inside a CD image: its infected file and its
// infected boot sector are found, named through all three, and the boot
// sector counts in the summary and the list of viruses.
TEST_F(ContainerLimitsTest, FloppyInAZipInACdImageHasItsFilesAndBootSectorFound) {
  const std::string floppy = infected_floppy("disk1.img", 3);
  const TempDir cd;
  run_tool("cd " + shell_quoted(work.path()) + " && zip -q " + shell_quoted(cd.file("disks.zip")) + " disk1.img");
  run_tool("xorriso -as mkisofs -quiet -J -R -o " + shell_quoted(c_drive.path("share.iso")) + " " +
           shell_quoted(cd.path()) + " 2>/dev/null");
  const std::string printed = printed_scan("C:\\");
  EXPECT_TRUE(contains(printed, boot_found("C:\\SHARE.ISO\\DISKS.ZIP\\DISK1.IMG", 3))) << printed;
  EXPECT_TRUE(contains(printed, found("C:\\SHARE.ISO\\DISKS.ZIP\\DISK1.IMG\\TETRIS.COM", 40))) << printed;
  EXPECT_TRUE(contains(printed, "Infected boot sectors            1\n")) << printed;
  EXPECT_TRUE(contains(printed, boot_virus_name(3) + ": 1\n")) << printed;
}

// Every FAT partition of a hard-disk image is a folder; the partition sector
// and every partition's boot sector are tested.
TEST_F(ContainerLimitsTest, HardDiskImageHasEveryPartitionWalkedAndItsBootSectorsTested) {
  const uint32_t first = 63;
  const uint32_t sectors = 8192;  // 4 MiB a partition
  const std::string part1 = work.file("part1.img");
  const std::string part2 = work.file("part2.img");
  for (const auto& part : {part1, part2}) {
    run_tool("mkfs.fat -F 16 -s 1 -C " + shell_quoted(part) + " " + std::to_string(sectors / 2) + " >/dev/null");
  }
  tool_put(work, ToolImage{part1}, "A.COM", infected_com(40));
  tool_put(work, ToolImage{part2}, "B.COM", infected_com(5));
  std::vector<uint8_t> disk(512);
  const auto entry1 = partition_entry(0x80, 0x06, first, sectors, 16, 63);
  const auto entry2 = partition_entry(0x00, 0x06, first + sectors, sectors, 16, 63);
  std::copy(entry1.begin(), entry1.end(), disk.begin() + 0x1BE);
  std::copy(entry2.begin(), entry2.end(), disk.begin() + 0x1CE);
  disk[510] = 0x55;
  disk[511] = 0xAA;
  const auto& partition_virus = boot_virus_table[1];
  std::copy(partition_virus.signature.begin(), partition_virus.signature.end(), disk.begin() + partition_virus.offset);
  disk.resize(uint64_t{first} * 512);
  for (const auto& part : {part1, part2}) {
    const auto bytes = read_file(part);
    disk.insert(disk.end(), bytes.begin(), bytes.end());
  }
  const auto& boot_virus = boot_virus_table[4];
  std::copy(boot_virus.signature.begin(), boot_virus.signature.end(),
            disk.begin() + static_cast<std::ptrdiff_t>(uint64_t{first + sectors} * 512 + boot_virus.offset));
  c_drive.folder("disks");
  c_drive.write("disks/hd.img", disk);
  const std::string printed = printed_scan("C:\\DISKS");
  EXPECT_TRUE(contains(printed, boot_found("C:\\DISKS\\HD.IMG", 1))) << printed;
  EXPECT_TRUE(contains(printed, boot_found("C:\\DISKS\\HD.IMG\\PART2", 4))) << printed;
  EXPECT_TRUE(contains(printed, found("C:\\DISKS\\HD.IMG\\PART1\\A.COM", 40))) << printed;
  EXPECT_TRUE(contains(printed, found("C:\\DISKS\\HD.IMG\\PART2\\B.COM", 5))) << printed;
  EXPECT_TRUE(contains(printed, "Infected boot sectors            2\n")) << printed;
}

// The logical drives of an extended partition, and FAT32, are folders too,
// numbered as fdisk numbers them.
TEST_F(ContainerLimitsTest, LogicalDrivesAndFat32PartitionsOfAnImageAreWalked) {
  const PartitionedImage image = make_partitioned_image(
      work, "hd.img", 80, {"start=2048, size=32768, type=6", "start=34816, type=5", "size=73728, type=c"});
  tool_put(work, image.volume(1), "A.COM", infected_com(40));
  tool_put(work, image.volume(5), "B.COM", infected_com(5));
  std::filesystem::copy_file(image.path, c_drive.path("hd.img"));
  const std::string printed = printed_scan("C:\\");
  EXPECT_TRUE(contains(printed, found("C:\\HD.IMG\\PART1\\A.COM", 40))) << printed;
  EXPECT_TRUE(contains(printed, found("C:\\HD.IMG\\PART5\\B.COM", 5))) << printed;
}

// Containers are walked four deep; a fifth inside them is a plain file,
// told as not examined.
TEST_F(ContainerLimitsTest, ContainersAreWalkedFourDeep) {
  std::vector<uint8_t> inner;
  for (int level = 5; level >= 1; --level) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> members = {{"L" + std::to_string(level) + ".COM", infected_com(40)}};
    if (!inner.empty()) members.emplace_back("Z" + std::to_string(level + 1) + ".ZIP", inner);
    inner = stored_zip(members);
  }
  c_drive.write("z1.zip", inner);
  const std::string printed = printed_scan("C:\\Z1.ZIP");
  EXPECT_TRUE(contains(printed, found("C:\\Z1.ZIP\\Z2.ZIP\\Z3.ZIP\\Z4.ZIP\\L4.COM", 40))) << printed;
  EXPECT_FALSE(contains(printed, "L5.COM")) << printed;
  EXPECT_TRUE(contains(printed, "Not examined, inside more containers than are opened: "
                                "C:\\Z1.ZIP\\Z2.ZIP\\Z3.ZIP\\Z4.ZIP\\Z5.ZIP\n"))
      << printed;
  EXPECT_TRUE(contains(printed, "Infected files                   4\n")) << printed;
}

// A small ZIP of ZIPs that would expand to 128 GB: each inner ZIP is read
// whole (it is a container), and what that costs counts for the outer one,
// so the walk reads them only up to the outer limit, with one line for each
// inner ZIP cut short; the 4 GB member of each, too large to load and no
// container, is never expanded. Nothing of it lands anywhere but in memory
// and the unnamed temporary files.
TEST_F(ContainerLimitsTest, ZipBombIsCutShortWithOneLineAndLeavesNothingBehind) {
  constexpr int KERNELS = 32;
  const std::vector<uint8_t> kernel = zero_bomb_zip(4'000'000'000u);
  const TempDir staging;
  std::string names;
  for (int i = 1; i <= KERNELS; ++i) {
    const std::string name = "k" + std::to_string(i) + ".zip";
    write_file(staging.file(name), kernel);
    names += " " + name;
  }
  run_tool("cd " + shell_quoted(staging.path()) + " && zip -q -9 " + shell_quoted(c_drive.path("bomb.zip")) + names);
  EXPECT_LT(std::filesystem::file_size(c_drive.path("bomb.zip")), 256u * 1024) << "a small archive";
  c_drive.write("after.com", infected_com(5));
  const TempDir temporary;
  const std::string printed = printed_scan("C:\\", {}, {"TMPDIR=" + temporary.path()});
  EXPECT_FALSE(contains(printed, "Cut short, it expands past the limit: C:\\BOMB.ZIP\\K1.ZIP\n")) << printed;
  EXPECT_TRUE(contains(printed, "Cut short, it expands past the limit: C:\\BOMB.ZIP\\K32.ZIP\n")) << printed;
  const size_t cut = occurrences(printed, "Cut short");
  EXPECT_GT(cut, 0u);
  EXPECT_LT(cut, static_cast<size_t>(KERNELS) - 8) << "what lies within the limit is read: " << printed;
  EXPECT_TRUE(contains(printed, found("C:\\AFTER.COM", 5))) << "the walk goes on: " << printed;
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
  std::vector<std::string> names_after = c_drive.names();
  std::sort(names_after.begin(), names_after.end());
  EXPECT_EQ(names_after, (std::vector<std::string>{"after.com", "bomb.zip"}));
}

// A member far too large to load spends nothing of its archive's limit on
// being passed over: the infected program after 70 MiB of text is found, in
// a ZIP (its members read only as far as they are looked at) and in a tar
// packed by gzip (the text read through and let go).
TEST_F(ContainerLimitsTest, AMemberTooLargeToLoadHidesNothingAfterIt) {
  const TempDir staging;
  const std::string line = "A line of the notes that fill the archive, over and over again.\n";
  std::string text;
  while (text.size() < (uint64_t{70} << 20)) text += line;
  write_file(staging.file("notes.txt"), {text.begin(), text.end()});
  write_file(staging.file("game.com"), infected_com(40));
  const std::string in = "cd " + shell_quoted(staging.path()) + " && ";
  run_tool(in + "zip -q -9 " + shell_quoted(c_drive.path("notes.zip")) + " notes.txt game.com");
  run_tool(in + "tar -cf - notes.txt game.com | gzip -9 > " + shell_quoted(c_drive.path("notes.tgz")));
  EXPECT_LT(std::filesystem::file_size(c_drive.path("notes.zip")), 1u << 20) << "its limit is 64 MiB";
  const std::string printed = printed_scan("C:\\");
  EXPECT_TRUE(contains(printed, found("C:\\NOTES.ZIP\\GAME.COM", 40))) << printed;
  EXPECT_TRUE(contains(printed, found("C:\\NOTES.TGZ\\GAME.COM", 40))) << printed;
  EXPECT_FALSE(contains(printed, "Cut short")) << printed;
}

// A compressed file that lacks only its trailer holds every byte the
// tool's own decompressor gives: the program inside is found, and after it
// the Damaged line says the rest is left out.
TEST_F(ContainerLimitsTest, ACompressedFileWithoutItsTrailerHasWhatItHoldsExamined) {
  struct Case {
    const char* host_name;
    const char* pack;
    size_t trailer;
    const char* inside;  // the DOS path of the infected program below the file
  };
  const Case cases[] = {
      {"game.gz", "gzip -c game.com", 8, "GAME"},
      {"game.xz", "xz -c game.com", 12, "GAME"},
      {"game.bz2", "bzip2 -c game.com", 4, "GAME"},
      {"games.tgz", "tar -cf - notes.txt game.com | gzip -c", 8, "GAME.COM"},
  };
  const TempDir staging;
  write_file(staging.file("game.com"), infected_com(40));
  std::string notes;
  for (int i = 0; notes.size() < 200'000; ++i) notes += "note " + std::to_string(i) + "\n";
  write_file(staging.file("notes.txt"), {notes.begin(), notes.end()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_name);
    run_tool("cd " + shell_quoted(staging.path()) + " && " + c.pack + " > " + shell_quoted(c_drive.path(c.host_name)));
    auto bytes = c_drive.read(c.host_name);
    bytes.resize(bytes.size() - c.trailer);
    c_drive.write(c.host_name, bytes);
    std::string dos_name = c.host_name;
    std::transform(dos_name.begin(), dos_name.end(), dos_name.begin(), [](unsigned char ch) { return std::toupper(ch); });
    const std::string printed = printed_scan("C:\\" + dos_name);
    const size_t infected = printed.find(found("C:\\" + dos_name + "\\" + c.inside, 40));
    const size_t damaged = printed.find("Damaged, the rest of it left out: C:\\" + dos_name + "\n");
    EXPECT_NE(infected, std::string::npos) << printed;
    EXPECT_NE(damaged, std::string::npos) << printed;
    EXPECT_LT(infected, damaged) << "what it holds, then the line: " << printed;
    std::filesystem::remove(c_drive.path(c.host_name));
  }
}

// Names that would lead out of a ZIP ("..", absolute, a drive letter) stay
// inside it: the files are found there and nothing is made outside.
TEST_F(ContainerLimitsTest, NamesLeadingOutOfAnArchiveStayInsideIt) {
  c_drive.folder("in");
  c_drive.write("in/dots.zip", stored_zip({{"../../evil.com", infected_com(40)},
                                          {"/abs/x.com", infected_com(5)},
                                          {"C:/dos/y.com", infected_com(24)},
                                          {"a/../../b.com", infected_com(40)}}));
  const std::string printed = printed_scan("C:\\IN");
  EXPECT_TRUE(contains(printed, found("C:\\IN\\DOTS.ZIP\\EVIL.COM", 40))) << printed;
  EXPECT_TRUE(contains(printed, found("C:\\IN\\DOTS.ZIP\\ABS\\X.COM", 5))) << printed;
  EXPECT_TRUE(contains(printed, found("C:\\IN\\DOTS.ZIP\\DOS\\Y.COM", 24))) << printed;
  EXPECT_TRUE(contains(printed, found("C:\\IN\\DOTS.ZIP\\B.COM", 40))) << printed;
  EXPECT_EQ(c_drive.names("in"), std::vector<std::string>{"dots.zip"});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(c_drive.root()).parent_path() / "evil.com"));
}

// A damaged archive shows one line; what lies before the damage is walked,
// and so is everything after the archive.
TEST_F(ContainerLimitsTest, DamagedArchiveShowsOneLineAndTheWalkGoesOn) {
  c_drive.write("a.zip", stored_zip({{"FIRST.COM", infected_com(40)}, {"SECOND.COM", infected_com(5)}}));
  auto cut = c_drive.read("a.zip");
  cut.resize(cut.size() * 2 / 3);
  c_drive.write("a.zip", cut);
  c_drive.write("b.zip", {'P', 'K', 3, 4, 0xFF, 0xFF, 0xFF});
  c_drive.write("c.com", infected_com(24));
  const std::string printed = printed_scan("C:\\");
  EXPECT_TRUE(contains(printed, found("C:\\A.ZIP\\FIRST.COM", 40))) << printed;
  EXPECT_TRUE(contains(printed, "Damaged, the rest of it left out: C:\\A.ZIP\n")) << printed;
  EXPECT_TRUE(contains(printed, "Damaged, the rest of it left out: C:\\B.ZIP\n")) << printed;
  EXPECT_EQ(occurrences(printed, "Damaged"), 2u) << printed;
  EXPECT_TRUE(contains(printed, found("C:\\C.COM", 24))) << printed;
}

// An encrypted entry is counted and told as not examined.
TEST_F(ContainerLimitsTest, EncryptedEntryIsCountedAndToldAsNotExamined) {
  const TempDir staging;
  write_file(staging.file("secret.com"), infected_com(40));
  write_file(staging.file("open.com"), infected_com(5));
  write_file(staging.file("zbig.com"), std::vector<uint8_t>(700000, 0x90));
  run_tool("cd " + shell_quoted(staging.path()) + " && zip -q -P secret " + shell_quoted(c_drive.path("enc.zip")) +
           " secret.com && zip -q " + shell_quoted(c_drive.path("enc.zip")) + " open.com zbig.com");
  const std::string printed = printed_scan("C:\\ENC.ZIP");
  EXPECT_TRUE(contains(printed, "Encrypted, not examined: C:\\ENC.ZIP\\SECRET.COM\n")) << printed;
  EXPECT_TRUE(contains(printed, found("C:\\ENC.ZIP\\OPEN.COM", 5))) << printed;
  EXPECT_EQ(occurrences(printed, "Encrypted"), 1u) << "a file too large to load after it is not: " << printed;
  EXPECT_TRUE(contains(printed, "Files examined                   4\n")) << printed;
}

// With R nothing inside an archive is written: the archives stay
// byte-identical and the repairable file is told it cannot be repaired there.
TEST_F(ContainerLimitsTest, RepairLeavesEveryArchiveByteIdentical) {
  const Infection repairable = infect(repair_case("R55_row64"));
  const SampleTree tree = plant_sample_tree(c_drive.path("tree"));
  write_file(c_drive.path("tree/fix.com"), repairable.file);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> archives;
  for (const ContainerSample& sample : container_samples()) {
    if (sample.host_name.ends_with(".img")) continue;
    sample.make(c_drive.path("tree"), c_drive.path(sample.host_name));
    archives.emplace_back(sample.host_name, c_drive.read(sample.host_name));
  }
  const TempDir staging;
  run_tool("mkfs.fat -C " + shell_quoted(staging.file("disk.img")) + " 1440 >/dev/null");
  tool_put(staging, ToolImage{staging.file("disk.img")}, "FIX.COM", repairable.file);
  run_tool("cd " + shell_quoted(staging.path()) + " && zip -q " + shell_quoted(c_drive.path("floppy.zip")) + " disk.img");
  archives.emplace_back("floppy.zip", c_drive.read("floppy.zip"));
  std::filesystem::remove_all(c_drive.path("tree"));
  const std::string printed = printed_scan("C:\\", {"-r"});
  for (const auto& [name, bytes] : archives) EXPECT_EQ(c_drive.read(name), bytes) << name;
  EXPECT_TRUE(contains(printed, found("C:\\FLOPPY.ZIP\\DISK.IMG\\FIX.COM", repairable_row()) +
                                    "  cannot be repaired inside an archive\n"))
      << printed;
  EXPECT_TRUE(contains(printed, found("C:\\GAMES.ZIP\\FIX.COM", repairable_row()) + "  cannot be repaired inside an archive\n"))
      << printed;
  EXPECT_FALSE(contains(printed, "repaired, infections removed")) << printed;
}

// A disk image that is a file of a writable drive is repaired inside, through
// the FAT code: the repaired file is the clean host, fsck.fat finds nothing
// to mend, and the copy of the original kept before lies below the image's
// host path.
TEST_F(ContainerLimitsTest, RepairInsideAnImageOfAFolderWritesTheImageWhole) {
  const Infection repairable = infect(repair_case("R55_row64"));
  const ToolImage image{c_drive.path("disk.img")};
  run_tool("mkfs.fat -C " + shell_quoted(image.path) + " 1440 >/dev/null");
  run_tool("mmd " + image.option() + " ::/GAMES");
  tool_put(work, image, "GAMES/FIX.COM", repairable.file);
  tool_put(work, image, "GAMES/OTHER.TXT", {'k', 'e', 'e', 'p'});
  const std::string backup = work.file("backup");
  const std::string printed = printed_scan("C:\\", {"-r", "--backup", backup});
  EXPECT_TRUE(contains(printed, found("C:\\DISK.IMG\\GAMES\\FIX.COM", repairable_row()) + "  repaired, infections removed: 1\n"))
      << printed;
  // The copy of the original lies below the image's host path, as inside it.
  const auto image_path = std::filesystem::canonical(image.path).relative_path();
  EXPECT_EQ(read_file(backup + "/" + image_path.string() + "/GAMES/FIX.COM"), repairable.file);
  EXPECT_EQ(tool_content(image, "GAMES/FIX.COM"), repairable.expected);
  EXPECT_EQ(tool_content(image, "GAMES/OTHER.TXT"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  std::string report;
  EXPECT_TRUE(tool_check(work, image, report)) << report;
}

}  // namespace
}  // namespace rs::test
