#pragma once

#include "support/temp_folder.h"
#include "support/test_bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rs::test {

// A folder of its own for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() : path_(folder_.path().string()) {}

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  TempFolder folder_;
  std::string path_;
};

std::string shell_quoted(const std::string& text);

// Runs a shell command and gives its standard output; a command that fails
// fails the test, with its output. The mtools are told not to check geometry.
std::string run_tool(const std::string& command);

std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
void write_bytes_at(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes);

// An image file as the mtools name it: "disk.img" or "disk.img@@32256" for a
// file system that starts inside it.
struct ToolImage {
  std::string path;
  uint64_t offset = 0;

  std::string name_for_tools() const;
  // "-i IMAGE" for mtools commands.
  std::string option() const { return "-i " + shell_quoted(name_for_tools()); }
};

// An image of this size holding one file system made by mkfs.fat (a floppy
// at a floppy size), with `options` added.
ToolImage make_fat_image(const TempDir& dir, const std::string& name, int kilobytes,
                            const std::string& options = "");

// A hard-disk image: a partition sector whose one active entry (of `type`)
// starts at `first_sector` and runs to the end of the image, its addresses
// in the given geometry, and mkfs.fat's file system in that partition:
// FAT32 of one-sector clusters for the FAT32 types (0Bh, 0Ch), else FAT16.
ToolImage make_hard_disk_image(const TempDir& dir, const std::string& name, int megabytes, uint8_t type = 0x06,
                               uint32_t first_sector = 63, int heads = 16, int sectors_per_track = 63);

// One partition of an image as sfdisk laid it out: fdisk's number, where it
// starts and how long it is, in sectors, and its type.
struct ToolPartition {
  int number = 0;
  uint64_t start = 0;
  uint64_t sectors = 0;
  uint8_t type = 0;
};

struct PartitionedImage {
  std::string path;
  std::vector<ToolPartition> partitions;

  // The file system of partition `number`, for the mtools and fsck.fat.
  ToolImage volume(int number) const;
};

// A hard-disk image of this size laid out by sfdisk from the lines of a
// dos-label script in sectors ("start=2048, size=32768, type=6"), each
// partition of a FAT type formatted by mkfs.fat: FAT32 of one-sector
// clusters for 0Bh and 0Ch, FAT16 for the others, labelled "PARTn".
PartitionedImage make_partitioned_image(const TempDir& dir, const std::string& name, int megabytes,
                                        const std::vector<std::string>& script);

// Copies a host file into the image (`dos_path` like "SUB/X.COM").
void tool_copy_in(const ToolImage& image, const std::string& host_file, const std::string& dos_path);
void tool_put(const TempDir& dir, const ToolImage& image, const std::string& dos_path,
              const std::vector<uint8_t>& content);

// One row of `mdir -a`, with its attributes from `mattrib`.
struct ToolEntry {
  std::string name;  // upper case, "NAME.EXT"
  bool directory = false;
  uint32_t size = 0;
  std::string stamp;  // "YYYY-MM-DD HH:MM"
  uint8_t attributes = 0;
};

std::vector<ToolEntry> tool_listing(const ToolImage& image, const std::string& dos_directory);
// The volume label as mdir shows it, trailing blanks cut; empty without one.
std::string tool_label(const ToolImage& image);
std::vector<uint8_t> tool_content(const ToolImage& image, const std::string& dos_path);
// fsck.fat -n over the file system (copied out first when it starts inside
// the image); true when it finds nothing to mend, with its words in `report`.
bool tool_check(const TempDir& dir, const ToolImage& image, std::string& report);

}  // namespace rs::test
