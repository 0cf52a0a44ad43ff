// What a script learns of containers from --json: where a file inside one
// lies (the host file of the outermost container and the path inside it),
// the boot sectors of the disk images among them, and what was not examined.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "disk/boot_viruses.h"
#include "e2e/e2e_fixture.h"
#include "e2e/json_records.h"
#include "support/container_samples.h"

namespace rs::test {
namespace {

using nlohmann::json;

class ContainerJsonTest : public EndToEndTest {
 protected:
  std::vector<json> records(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--json", "-"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const BatchRun run = batch(all);
    EXPECT_EQ(run.status(), 3) << run.err();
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

}  // namespace
}  // namespace rs::test
