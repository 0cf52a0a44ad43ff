/*
 * Makes FAT disk images on the host with mkfs.fat and sfdisk, then fills, lists and checks them
 * with the mtools and fsck.fat. A ToolImage carries the path and the byte offset of one file
 * system, and its option() string puts both into each mtools command. Commands go through the
 * shell by run_status; run_tool adds a test failure when the exit status is not zero. The makers
 * of partitioned images write the partition table first and format inside it afterwards, at the
 * sector where the partition starts.
 */
#include "support/disk_images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/fat_builder.h"

namespace rs::test {

namespace {

// Gives the exit status, or -1 when the pipe could not be opened or a signal ended the shell. Only
// standard output is caught, so a caller that wants the error text redirects it. The variable set
// in front reaches only the first program of the command.
int run_status(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen(("MTOOLS_SKIP_CHECK=1 " + command).c_str(), "r");
  if (!pipe) return -1;
  // Pieces are appended by count, not as C strings, so zero bytes survive; tool_content reads
  // binary files this way.
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Cuts blanks only, not tabs or line ends; a text of nothing but blanks gives an empty one.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "::" is the drive that the -i option binds to the image, so "SUB/X.COM" becomes "::/SUB/X.COM".
std::string tool_path(const std::string& dos_path) { return "::/" + dos_path; }

// mattrib's letters by name (long name where there is one), upper case.
std::map<std::string, uint8_t> tool_attributes(const ToolImage& image, const std::string& dos_directory) {
  std::string output;
  const std::string pattern = dos_directory.empty() ? "::/*" : tool_path(dos_directory) + "/*";
  // The status is ignored and the error text dropped, so a directory where mattrib matches nothing
  // gives an empty map and no test failure.
  run_status("mattrib " + image.option() + " " + shell_quoted(pattern) + " 2>/dev/null", output);
  std::map<std::string, uint8_t> attributes;
  for (const std::string& line : lines_of(output)) {
    // The letters stand in fixed columns before the path; a shorter line is no row, and skipping
    // it keeps the column reads below in range.
    if (line.size() < 14) continue;
    uint8_t bits = 0;
    if (line[2] == 'A') bits |= 0x20;
    if (line[5] == 'S') bits |= 0x04;
    if (line[6] == 'H') bits |= 0x02;
    if (line[7] == 'R') bits |= 0x01;
    // "::/SUB/long name.txt" is kept under "LONG NAME.TXT"; without a slash the whole path is the
    // key.
    const std::string path = trimmed(line.substr(8));
    attributes[upper(path.substr(path.find_last_of('/') + 1))] = bits;
  }
  return attributes;
}

}  // namespace

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
      // added and the string opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The failure is not fatal: the test runs on and the caller still gets whatever was printed.
std::string run_tool(const std::string& command) {
  std::string output;
  const int status = run_status(command, output);
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return output;
}

// Opening at the end makes tellg give the size. A file that cannot be opened gives an empty
// vector, without a test failure.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Opening for both reading and writing keeps the bytes around the patch, where write_file would
// truncate; the file must exist already.
void write_bytes_at(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string ToolImage::name_for_tools() const { return offset == 0 ? path : path + "@@" + std::to_string(offset); }

ToolImage make_fat_image(const TempDir& dir, const std::string& name, int kilobytes, const std::string& options) {
  ToolImage image{dir.file(name)};
  // The order of the redirections matters: errors go to the pipe and the normal output is dropped,
  // so a failure shows only the errors.
  run_tool("mkfs.fat " + options + " -C " + shell_quoted(image.path) + " " + std::to_string(kilobytes) +
           " 2>&1 >/dev/null");
  return image;
}

ToolImage make_hard_disk_image(const TempDir& dir, const std::string& name, int megabytes, uint8_t type,
                               uint32_t first_sector, int heads, int sectors_per_track) {
  ToolImage image{dir.file(name), static_cast<uint64_t>(first_sector) * 512};
  // A megabyte is 2048 sectors of 512 bytes; 10 MB from sector 63 leaves 20480 - 63 = 20417
  // sectors for the partition.
  const uint32_t total = static_cast<uint32_t>(megabytes) * 2048;
  write_file(image.path, std::vector<uint8_t>(static_cast<size_t>(total) * 512));
  // The entry takes the first of the four table slots; the other three stay zero, which means
  // unused.
  std::vector<uint8_t> mbr(512);
  const auto entry = partition_entry(0x80, type, first_sector, total - first_sector, heads, sectors_per_track);
  std::copy(entry.begin(), entry.end(), mbr.begin() + 0x1BE);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  write_bytes_at(image.path, 0, mbr);
  const bool fat32 = type == 0x0B || type == 0x0C;
  // The offset and the hidden sectors are given in sectors but the size in blocks of 1 KiB, hence
  // the halving: 20417 sectors become 10208 blocks and the odd sector is left over.
  run_tool(std::string("mkfs.fat ") + (fat32 ? "-F 32 -s 1" : "-F 16") + " --offset " + std::to_string(first_sector) + " -h " + std::to_string(first_sector) +
           " -g " + std::to_string(heads) + "/" + std::to_string(sectors_per_track) + " " +
           shell_quoted(image.path) + " " + std::to_string((total - first_sector) / 2) + " 2>&1 >/dev/null");
  return image;
}

// An unknown number fails the test and gives the image at offset 0, which is the partition sector
// and not a file system.
ToolImage PartitionedImage::volume(int number) const {
  for (const ToolPartition& partition : partitions) {
    if (partition.number == number) return {path, partition.start * 512};
  }
  ADD_FAILURE() << path << " has no partition " << number;
  return {path};
}

PartitionedImage make_partitioned_image(const TempDir& dir, const std::string& name, int megabytes,
                                        const std::vector<std::string>& script) {
  PartitionedImage image{dir.file(name), {}};
  write_file(image.path, {});
  // Growing the empty file gives sfdisk a disk of the full size that reads as zeros, without
  // writing them all.
  std::filesystem::resize_file(image.path, static_cast<uint64_t>(megabytes) << 20);
  const std::string layout = dir.file(name + ".sfdisk");
  {
    // The block closes the stream, so the script is on the disk before sfdisk reads it.
    std::ofstream out(layout, std::ios::trunc);
    out << "label: dos\nunit: sectors\n";
    for (const std::string& line : script) out << line << "\n";
  }
  run_tool("sfdisk -q " + shell_quoted(image.path) + " < " + shell_quoted(layout) + " 2>&1");
  // "hd.img5 : start=       69632, size=       32768, type=6"
  for (const std::string& line : lines_of(run_tool("sfdisk -d " + shell_quoted(image.path)))) {
    // The dump opens with header lines; only the partition rows begin with the path of the image.
    if (line.rfind(image.path, 0) != 0) continue;
    // The number conversion skips the blanks after "start=" and stops at the comma; the type is
    // read as hexadecimal, so "c" gives 12.
    const auto field = [&line](const std::string& key, int base) {
      return std::stoull(line.substr(line.find(key + "=") + key.size() + 1), nullptr, base);
    };
    ToolPartition partition;
    // The number follows the path directly, as the 5 in "hd.img5". The image name must not end in
    // a digit, or sfdisk puts a "p" between them.
    partition.number = std::stoi(line.substr(image.path.size()));
    partition.start = field("start", 10);
    partition.sectors = field("size", 10);
    partition.type = static_cast<uint8_t>(field("type", 16));
    image.partitions.push_back(partition);
  }
  for (const ToolPartition& partition : image.partitions) {
    const bool fat32 = partition.type == 0x0B || partition.type == 0x0C;
    const bool fat16 = partition.type == 0x04 || partition.type == 0x06 || partition.type == 0x0E;
    // Extended partitions and foreign types stay unformatted; the logical partitions inside an
    // extended one have rows of their own.
    if (!fat32 && !fat16) continue;
    run_tool(std::string("mkfs.fat ") + (fat32 ? "-F 32 -s 1" : "-F 16") + " -n PART" +
             std::to_string(partition.number) + " --offset " + std::to_string(partition.start) + " -h " +
             std::to_string(partition.start) + " " + shell_quoted(image.path) + " " +
             std::to_string(partition.sectors / 2) + " 2>&1 >/dev/null");
  }
  return image;
}

void tool_copy_in(const ToolImage& image, const std::string& host_file, const std::string& dos_path) {
  // Without -o, mcopy would ask before replacing a file that is there already.
  run_tool("mcopy -o " + image.option() + " " + shell_quoted(host_file) + " " + shell_quoted(tool_path(dos_path)));
}

void tool_put(const TempDir& dir, const ToolImage& image, const std::string& dos_path,
              const std::vector<uint8_t>& content) {
  // Counts over the whole process, so two puts into one folder never share a host file.
  static int serial = 0;
  const std::string host_file = dir.file("put-" + std::to_string(++serial));
  write_file(host_file, content);
  tool_copy_in(image, host_file, dos_path);
}

std::vector<ToolEntry> tool_listing(const ToolImage& image, const std::string& dos_directory) {
  const std::string output = run_tool("mdir -a " + image.option() + " " + shell_quoted(tool_path(dos_directory)));
  const auto attributes = tool_attributes(image, dos_directory);
  std::vector<ToolEntry> entries;
  for (const std::string& line : lines_of(output)) {
    // Rows begin with a name in the first column; headings and totals begin with a blank.
    if (line.size() < 13 || line[0] == ' ' || line.rfind("Directory for", 0) == 0) continue;
    ToolEntry entry;
    // The base name fills columns 0 to 7 and the extension columns 9 to 11, with no dot between;
    // size, date, time and any long name follow.
    const std::string base = upper(trimmed(line.substr(0, 8)));
    const std::string extension = upper(trimmed(line.substr(9, 3)));
    entry.name = extension.empty() ? base : base + "." + extension;
    std::istringstream rest(line.substr(12));
    std::string size, date, time;
    rest >> size >> date >> time;
    std::string long_name;
    std::getline(rest, long_name);
    long_name = trimmed(long_name);
    entry.directory = size == "<DIR>";
    entry.size = entry.directory ? 0 : static_cast<uint32_t>(std::stoul(size));
    if (time.size() == 4) time = "0" + time;  // mdir writes hours before ten with one digit
    entry.stamp = date + " " + time;
    // mattrib's map is keyed by the long name where there is one, so the lookup must choose the
    // same way; a name not found keeps attributes 0.
    const auto found = attributes.find(upper(long_name.empty() ? entry.name : long_name));
    if (found != attributes.end()) entry.attributes = found->second;
    if (entry.directory) entry.attributes |= 0x10;
    entries.push_back(entry);
  }
  return entries;
}

std::string tool_label(const ToolImage& image) {
  const std::string output = run_tool("mdir -a " + image.option() + " ::/");
  const std::string marker = " Volume in drive : is ";
  const size_t at = output.find(marker);
  // A volume without a label gets another wording from mdir, so the marker is missing.
  if (at == std::string::npos) return "";
  const size_t end = output.find('\n', at);
  return trimmed(output.substr(at + marker.size(), end - at - marker.size()));
}

std::vector<uint8_t> tool_content(const ToolImage& image, const std::string& dos_path) {
  const std::string output = run_tool("mtype " + image.option() + " " + shell_quoted(tool_path(dos_path)));
  return {output.begin(), output.end()};
}

bool tool_check(const TempDir& dir, const ToolImage& image, std::string& report) {
  std::string target = image.path;
  if (image.offset != 0) {
    // The copy runs from the offset to the end of the image, later partitions included, and
    // replaces the copy of an earlier check.
    const auto bytes = read_file(image.path);
    target = dir.file("volume-for-check.img");
    write_file(target, {bytes.begin() + static_cast<std::ptrdiff_t>(image.offset), bytes.end()});
  }
  return run_status("fsck.fat -n " + shell_quoted(target) + " 2>&1", report) == 0;
}

}  // namespace rs::test
