// What a script learns of containers from --json: where a file inside one
// lies (the host file of the outermost container and the path inside it),
// the boot sectors of the disk images among them, and what was not examined.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "disk/boot_viruses.h"
#include "e2e/e2e_fixture.h"
#include "e2e/json_records.h"
#include "support/container_samples.h"
#include "support/image_forms.h"

namespace rs::test {
namespace {

using nlohmann::json;

class ContainerJsonTest : public EndToEndTest {
 protected:
  std::vector<json> records(const std::vector<std::string>& arguments, int status = 3) {
    std::vector<std::string> all = {"--json", "-"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const BatchRun run = batch(all);
    EXPECT_EQ(run.status(), status) << run.err();
    return json_records(run.process.out);
  }
};

TEST_F(ContainerJsonTest, RecordsNameTheOutermostHostFileAndThePathInsideIt) {
  const TempDir staging;
  std::filesystem::create_directories(staging.file("sub"));
  write_file(staging.file("sub/a.com"), infected_com(40));
  run_tool("mkfs.fat -C " + shell_quoted(staging.file("disk.img")) + " 1440 >/dev/null");
  tool_put(staging, ToolImage{staging.file("disk.img")}, "TETRIS.COM", infected_com(5));
  const auto& boot_virus = boot_virus_table[2];
  write_bytes_at(staging.file("disk.img"), boot_virus.offset, {boot_virus.signature.begin(), boot_virus.signature.end()});
  write_file(staging.file("secret.com"), infected_com(24));
  run_tool("cd " + shell_quoted(staging.path()) + " && zip -q -r " + shell_quoted(c_drive.path("games.zip")) +
           " sub disk.img && zip -q -P secret " + shell_quoted(c_drive.path("games.zip")) + " secret.com");
  auto damaged = stored_zip({{"X.COM", infected_com(40)}});
  damaged.resize(damaged.size() / 2);
  c_drive.write("cut.zip", damaged);

  const std::vector<json> lines = records({"C:\\", "-a"});
  const std::string zip = std::filesystem::canonical(c_drive.path("games.zip")).string();
  const auto infected = of_kind(lines, "infected_file");
  ASSERT_EQ(infected.size(), 2u);
  EXPECT_EQ(infected[0]["dos_path"], "C:\\GAMES.ZIP\\DISK.IMG\\TETRIS.COM");
  EXPECT_EQ(infected[0]["host_path"], zip);
  EXPECT_EQ(infected[0]["inside"], "DISK.IMG\\TETRIS.COM");
  EXPECT_EQ(infected[1]["dos_path"], "C:\\GAMES.ZIP\\SUB\\A.COM");
  EXPECT_EQ(infected[1]["inside"], "SUB\\A.COM");

  const auto boot = of_kind(lines, "boot_sector");
  ASSERT_EQ(boot.size(), 1u);
  EXPECT_EQ(boot[0]["dos_path"], "C:\\GAMES.ZIP\\DISK.IMG");
  EXPECT_EQ(boot[0]["host_path"], zip);
  EXPECT_EQ(boot[0]["inside"], "DISK.IMG");
  EXPECT_EQ(boot[0]["sector"], "boot");
  EXPECT_EQ(boot[0]["row"], 2);

  // The member the damage cut, then the damaged archive (after what it
  // held), the encrypted member; the image too large to load as a file is
  // walked as a folder, which examines it.
  const auto left_out = of_kind(lines, "not_examined");
  ASSERT_EQ(left_out.size(), 3u);
  const std::pair<std::string, std::string> expected[] = {
      {"file", "unreadable"}, {"container", "damaged"}, {"file", "encrypted"}};
  const std::string paths[] = {"C:\\CUT.ZIP\\X.COM", "C:\\CUT.ZIP", "C:\\GAMES.ZIP\\SECRET.COM"};
  for (size_t i = 0; i < left_out.size(); ++i) {
    EXPECT_EQ(left_out[i]["dos_path"], paths[i]);
    EXPECT_EQ(left_out[i]["what"], expected[i].first) << paths[i];
    EXPECT_EQ(left_out[i]["reason"], expected[i].second) << paths[i];
  }
  EXPECT_EQ(left_out[2]["inside"], "SECRET.COM");
}

// Whether a record lies inside the container at `path`.
bool inside(const json& record, const std::string& path) {
  const std::string place = record.value("dos_path", json()).is_string() ? record["dos_path"].get<std::string>() : "";
  return place.size() > path.size() && place.starts_with(path) && place[path.size()] == '\\';
}

void plant_boot_virus(const std::string& image, uint64_t sector_at, int index) {
  const auto& virus = boot_virus_table[static_cast<size_t>(index)];
  write_bytes_at(image, sector_at + virus.offset, {virus.signature.begin(), virus.signature.end()});
}

// Every container met has a record after what lay in it: its format or
// image form, how it was read, and counts that are those of the records
// inside it, at every depth; its own record of what was not examined counts
// for the container it lies in. Boot sectors of the images met are named by
// their byte in the image file, but in a decoded image.
TEST_F(ContainerJsonTest, EachContainerHasARecordThatCountsTheRecordsInsideIt) {
  const TempDir staging;
  std::filesystem::create_directories(staging.file("sub"));
  write_file(staging.file("sub/a.com"), infected_com(40));
  write_file(staging.file("readme.txt"), {'h', 'i'});
  run_tool("mkfs.fat -C " + shell_quoted(staging.file("disk.img")) + " 1440 >/dev/null");
  tool_put(staging, ToolImage{staging.file("disk.img")}, "TETRIS.COM", infected_com(5));
  plant_boot_virus(staging.file("disk.img"), 0, 2);
  write_file(staging.file("secret.com"), infected_com(24));
  write_file(staging.file("inner.zip"), stored_zip({{"B.COM", infected_com(24)}, {"NOTE.TXT", {'x'}}}));
  run_tool("cd " + shell_quoted(staging.path()) + " && zip -q -r " + shell_quoted(c_drive.path("games.zip")) +
           " sub disk.img readme.txt inner.zip && zip -q -P secret " + shell_quoted(c_drive.path("games.zip")) +
           " secret.com");
  auto damaged = stored_zip({{"X.COM", infected_com(40)}, {"Y.COM", infected_com(40)}});
  damaged.resize(damaged.size() * 3 / 4);
  c_drive.write("cut.zip", damaged);
  std::vector<uint8_t> nested = stored_zip({{"DEEP.COM", infected_com(5)}});
  for (int level = 5; level >= 1; --level) nested = stored_zip({{"N" + std::to_string(level) + ".ZIP", nested}});
  c_drive.write("nest.zip", nested);
  std::vector<uint8_t> squeeze_it = {'H', 'L', 'S', 'Q', 'Z', '1'};
  squeeze_it.resize(600, 0);
  c_drive.write("old.sqz", squeeze_it);

  const PartitionedImage disk =
      make_partitioned_image(work, "hd.img", 40, {"start=2048, size=32768, type=6", "start=34816, type=6"});
  tool_put(work, disk.volume(1), "A.COM", infected_com(40));
  plant_boot_virus(disk.path, disk.partitions[1].start * 512, 4);
  std::filesystem::copy_file(disk.path, c_drive.path("hd.img"));

  const std::string floppy = make_sample_floppy(work, "floppy.img");
  plant_boot_virus(floppy, 0, 2);
  std::filesystem::copy_file(dsktrans_copy(work, floppy, "imd", "DISK.IMD"), c_drive.path("disk.imd"));

  const std::string raw = make_sample_hard_disk(work, "raw.img");
  const std::string parent = qemu_copy(work, raw, "vpc", "subformat=dynamic,force_size=on", "PARENT.VHD");
  c_drive.write("child.vhd", differencing_vhd(parent, read_file(raw).size(), "PARENT.VHD", {}));

  const std::vector<json> lines = records({"--list", "C:\\", "-a"});
  std::vector<json> containers = of_kind(lines, "container");
  ASSERT_EQ(containers.size(), 13u) << "games.zip, its image and zip; cut.zip; nest.zip and four in it; old.sqz, "
                                       "hd.img, disk.imd, child.vhd";
  std::map<std::string, json> by_path;
  for (const json& container : containers) {
    SCOPED_TRACE(container.dump());
    const std::string path = container["dos_path"];
    by_path[path] = container;
    // Counted as the records inside it count.
    size_t files = 0;
    size_t infected = 0;
    size_t boot = 0;
    size_t left_out_files = 0;
    size_t walked_only = 0;  // containers in it too large to be matched as programs
    json reasons = json::object();
    for (const json& line : lines) {
      if (line["record"] == "container" && inside(line, path)) {
        walked_only += std::none_of(lines.begin(), lines.end(), [&](const json& other) {
          return other["record"] == "file" && other["dos_path"] == line["dos_path"];
        });
      }
      if (!inside(line, path) && !(line["record"] == "boot_sector" && line["dos_path"] == path)) continue;
      if (line["record"] == "file") ++files;
      if (line["record"] == "infected_file") ++infected;
      if (line["record"] == "boot_sector") ++boot;
      if (line["record"] == "not_examined" && inside(line, path)) {
        reasons[line["reason"].get<std::string>()] = reasons.value(line["reason"].get<std::string>(), 0) + 1;
        if (line["what"] == "file") ++left_out_files;
      }
    }
    EXPECT_EQ(container["examined"], files);
    EXPECT_EQ(container["members"], files + left_out_files + walked_only);
    EXPECT_EQ(container["infected"], infected);
    EXPECT_EQ(container["boot_sectors"], boot);
    EXPECT_EQ(container["not_examined"], reasons);
    // After everything inside it.
    const auto at = std::find(lines.begin(), lines.end(), container);
    for (auto later = at; later != lines.end(); ++later) EXPECT_FALSE(inside(*later, path)) << later->dump();
  }

  const std::string zip = std::filesystem::canonical(c_drive.path("games.zip")).string();
  const json& games = by_path["C:\\GAMES.ZIP"];
  EXPECT_EQ(games["host_path"], zip);
  EXPECT_FALSE(games.contains("inside"));
  EXPECT_EQ(games["format"], "ZIP");
  EXPECT_EQ(games["read"], "whole");
  EXPECT_EQ(games["members"], 8) << "a.com, disk.img and its file, readme.txt, inner.zip and its two, secret.com";
  EXPECT_EQ(games["examined"], 6) << "all but the encrypted one and the image too large to match";
  EXPECT_EQ(games["infected"], 3);
  EXPECT_EQ(games["not_examined"], json({{"encrypted", 1}}));
  const json& image = by_path["C:\\GAMES.ZIP\\DISK.IMG"];
  EXPECT_EQ(image["inside"], "DISK.IMG");
  EXPECT_EQ(image["names"], json({"disk.img"}));
  EXPECT_EQ(image["format"], "disk image");
  EXPECT_EQ(image["boot_sectors"], 1);
  EXPECT_EQ(by_path["C:\\GAMES.ZIP\\INNER.ZIP"]["members"], 2);

  EXPECT_EQ(by_path["C:\\CUT.ZIP"]["read"], "damaged");
  const json& deep = by_path["C:\\NEST.ZIP\\N1.ZIP\\N2.ZIP\\N3.ZIP\\N4.ZIP"];
  EXPECT_EQ(deep["read"], "too_deep");
  EXPECT_EQ(deep["format"], nullptr) << "a container too deep is not opened";
  EXPECT_EQ(by_path["C:\\NEST.ZIP"]["not_examined"], json({{"too_deep", 1}}));
  EXPECT_EQ(by_path["C:\\NEST.ZIP"]["members"], 4);
  EXPECT_EQ(by_path["C:\\OLD.SQZ"]["read"], "unsupported_format");
  EXPECT_EQ(by_path["C:\\OLD.SQZ"]["format"], "Squeeze It");
  EXPECT_EQ(by_path["C:\\CHILD.VHD"]["read"], "image_not_read");
  EXPECT_EQ(by_path["C:\\CHILD.VHD"]["format"], "VHD");
  EXPECT_EQ(by_path["C:\\DISK.IMD"]["format"], "ImageDisk");
  EXPECT_EQ(by_path["C:\\DISK.IMD"]["boot_sectors"], 1);
  EXPECT_EQ(by_path["C:\\HD.IMG"]["format"], "disk image");
  EXPECT_EQ(by_path["C:\\HD.IMG"]["boot_sectors"], 1);
  EXPECT_EQ(by_path["C:\\HD.IMG"]["infected"], 1);
  EXPECT_EQ(by_path["C:\\HD.IMG"]["members"], 1) << "the partitions' volume labels are no files";

  std::map<std::string, json> boot;
  for (const json& sector : of_kind(lines, "boot_sector")) boot[sector["dos_path"]] = sector;
  EXPECT_EQ(boot["C:\\GAMES.ZIP\\DISK.IMG"]["byte_offset"], 0);
  EXPECT_EQ(boot["C:\\HD.IMG\\PART2"]["byte_offset"], disk.partitions[1].start * 512);
  ASSERT_TRUE(boot.count("C:\\DISK.IMD"));
  EXPECT_FALSE(boot["C:\\DISK.IMD"].contains("byte_offset")) << "an ImageDisk file holds no sector where it lies";
}

}  // namespace
}  // namespace rs::test
