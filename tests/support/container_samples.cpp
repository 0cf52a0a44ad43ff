#include "support/container_samples.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "scan/file_image.h"
#include "scan/virus_table.h"
#include "support/disk_images.h"
#include "support/lzh_samples.h"
#include "support/test_bytes.h"
#include "support/virus_fixture.h"
#include "support/zip_archive.h"

namespace rs::test {

namespace {

// A message of the build's message file.
std::string message_text(int n) {
  std::ifstream file(std::string(RETROSCAN_BINARY_DIR) + "/data/vmsgs.txt");
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line[0] == '*') continue;
    if (number++ == n) return line;
  }
  return {};
}

std::vector<uint8_t> planted_file(int row, uint16_t kind) {
  const auto planted = plant_row(row, kind);
  EXPECT_TRUE(planted) << "row " << row;
  return planted ? planted->bytes : std::vector<uint8_t>{};
}

std::string quoted(const std::string& text) { return shell_quoted(text); }

// The CRC-32 of n zero bytes, put together from halves.
uint32_t crc32_of_zeros(uint32_t n) {
  if (n <= 4096) return crc32_of(std::vector<uint8_t>(n));
  const uint32_t half = crc32_of_zeros(n / 2);
  const auto both = static_cast<uint32_t>(crc32_combine(half, half, static_cast<z_off_t>(n / 2)));
  return n % 2 == 0 ? both : static_cast<uint32_t>(crc32_combine(both, crc32_of(std::vector<uint8_t>(1)), 1));
}

// One dynamic block: a zero literal, then matches of 258 bytes at distance
// 1, two bits each. Codes: literals/lengths 285 "0", 0 "10", 256 "11";
// distance 0 "0"; code lengths 18 "0", 1 "10", 2 "11".
std::vector<uint8_t> zero_deflate(uint32_t bytes) {
  LowFirstBitWriter out;
  out.bits(1, 1);
  out.bits(2, 2);
  out.bits(29, 5);  // 286 literal/length codes
  out.bits(0, 5);   // 1 distance code
  out.bits(14, 4);  // 18 code length codes
  const int order_lengths[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
  for (int length : order_lengths) out.bits(static_cast<uint32_t>(length), 3);
  const auto length_two = [&] { out.code(3, 2); };
  const auto length_one = [&] { out.code(2, 2); };
  const auto zeros = [&](uint32_t n) {
    out.code(0, 1);
    out.bits(n - 11, 7);
  };
  length_two();  // literal 0
  zeros(138);
  zeros(117);    // literals 1 to 255
  length_two();  // end of block
  zeros(28);     // lengths 257 to 284
  length_one();  // length 258
  length_one();  // distance 1
  out.code(2, 2);  // the zero literal
  uint32_t left = bytes - 1;
  for (; left >= 258; left -= 258) {
    out.code(0, 1);
    out.code(0, 1);
  }
  for (; left > 0; --left) out.code(2, 2);
  out.code(3, 2);
  return out.done();
}

void make_floppy(const std::string& tree, const std::string& out) {
  run_tool("mkfs.fat -C " + quoted(out) + " 1440 >/dev/null");
  const ToolImage image{out};
  run_tool("mmd " + image.option() + " ::/SUB");
  for (const char* file : {"a.com", "b.exe", "readme.txt", "sub/c.com", "sub/long name.com"}) {
    tool_copy_in(image, tree + "/" + file, file);
  }
}

// The tree's files as (DOS path inside, content) pairs.
std::vector<std::pair<std::string, std::vector<uint8_t>>> tree_members(const std::string& tree) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
  for (const char* file : {"a.com", "b.exe", "readme.txt", "sub/c.com", "sub/long name.com"}) {
    std::string inside = file;
    std::replace(inside.begin(), inside.end(), '/', '\\');
    members.emplace_back(inside, read_file(tree + "/" + file));
  }
  return members;
}

void make_rar(const std::string& tree, const std::string& out) {
  write_file(out, stored_rar(tree_members(tree)));
  run_tool("bsdtar -tf " + quoted(out) + " >/dev/null");
}

void make_lha(const std::string& tree, const std::string& out) {
  write_file(out, stored_lha(tree_members(tree)));
  run_tool("lhasa t " + quoted(out) + " >/dev/null");
}

}  // namespace

std::vector<uint8_t> infected_exe() { return planted_file(infected_exe_row(), KIND_EXE); }

int infected_exe_row() {
  static const int row = [] {
    for (int r = 0; r < VIRUS_COUNT; ++r) {
      if (row_accepts(r, KIND_EXE) && !row_accepts(r, KIND_COM) && plant_row(r, KIND_EXE)) return r;
    }
    return -1;
  }();
  return row;
}

std::string SampleTree::result_lines(const std::string& prefix) const {
  std::string lines;
  for (const auto& file : planted) {
    if (file.row < 0) continue;
    lines += "Infected: " + prefix + file.dos_path + "\n  found virus " + message_text(104 + file.row) + "\n";
  }
  return lines;
}

SampleTree plant_sample_tree(const std::string& folder) {
  SampleTree tree;
  tree.planted = {
      {"a.com", "A.COM", 40},
      {"b.exe", "B.EXE", infected_exe_row()},
      {"readme.txt", "README.TXT", -1},
      {"sub/c.com", "SUB\\C.COM", 5},
      {"sub/long name.com", "SUB\\LONGNA~1.COM", 24},
  };
  std::filesystem::create_directories(folder + "/sub");
  for (const auto& file : tree.planted) {
    const std::vector<uint8_t> content = file.row < 0 ? std::vector<uint8_t>{'h', 'i'}
                                         : file.host_path.ends_with(".exe") ? infected_exe()
                                                                            : planted_file(file.row, KIND_COM);
    write_file(folder + "/" + file.host_path, content);
  }
  tree.files = static_cast<uint32_t>(tree.planted.size());
  return tree;
}

const std::vector<ContainerSample>& container_samples() {
  static const std::vector<ContainerSample> samples = {
      {"ZIP, stored", "games0.zip", "GAMES0.ZIP",
       [](const std::string& tree, const std::string& out) {
         run_tool("cd " + quoted(tree) + " && zip -q -r -0 " + quoted(out) + " .");
       }},
      {"ZIP, deflated", "games.zip", "GAMES.ZIP",
       [](const std::string& tree, const std::string& out) {
         run_tool("cd " + quoted(tree) + " && zip -q -r -9 " + quoted(out) + " .");
       }},
      {"7z", "games.7z", "GAMES.7Z",
       [](const std::string& tree, const std::string& out) {
         run_tool("cd " + quoted(tree) + " && 7z a -bd -bso0 -bsp0 " + quoted(out) + " .");
       }},
      {"tar.gz", "games.tgz", "GAMES.TGZ",
       [](const std::string& tree, const std::string& out) { run_tool("tar czf " + quoted(out) + " -C " + quoted(tree) + " ."); }},
      {"tar.bz2", "games.tbz", "GAMES.TBZ",
       [](const std::string& tree, const std::string& out) { run_tool("tar cjf " + quoted(out) + " -C " + quoted(tree) + " ."); }},
      {"tar.lz4", "games.tl4", "GAMES.TL4",
       [](const std::string& tree, const std::string& out) {
         run_tool("tar -I lz4 -cf " + quoted(out) + " -C " + quoted(tree) + " .");
       }},
      {"tar.lzma", "games.tlz", "GAMES.TLZ",
       [](const std::string& tree, const std::string& out) {
         run_tool("tar --lzma -cf " + quoted(out) + " -C " + quoted(tree) + " .");
       }},
      {"ISO 9660 with Joliet and Rock Ridge", "games.iso", "GAMES.ISO",
       [](const std::string& tree, const std::string& out) {
         run_tool("xorriso -as mkisofs -quiet -J -R -o " + quoted(out) + " " + quoted(tree) + " 2>/dev/null");
       }},
      {"CAB", "games.cab", "GAMES.CAB",
       [](const std::string& tree, const std::string& out) {
         run_tool("cd " + quoted(tree) + " && gcab -c " + quoted(out) +
                  " a.com b.exe readme.txt sub/c.com 'sub/long name.com'");
       }},
      {"LZH, stored members", "games.lzh", "GAMES.LZH", make_lha},
      {"RAR, stored members", "games.rar", "GAMES.RAR", make_rar},
      {"FAT12 floppy image", "disk.img", "DISK.IMG", make_floppy},
  };
  return samples;
}

std::vector<uint8_t> stored_lha(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
  std::vector<LzhSampleMember> stored;
  for (const auto& [name, content] : members) stored.push_back({name, "-lh0-", content, ATTR_ARCHIVE, 0x2A21});
  return lzh_archive_of(stored);
}

namespace {

// Each block's header starts with the low half of the CRC-32 of the rest of
// it.
void put_rar_block(std::vector<uint8_t>& archive, const std::vector<uint8_t>& after_crc) {
  put_le(archive, crc32_of(after_crc) & 0xFFFF, 2);
  archive.insert(archive.end(), after_crc.begin(), after_crc.end());
}

}  // namespace

std::vector<uint8_t> stored_rar(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members,
                                const std::vector<uint8_t>& methods) {
  std::vector<uint8_t> archive = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
  std::vector<uint8_t> main_header = {0x73};
  put_le(main_header, 0, 2);   // flags
  put_le(main_header, 13, 2);  // header size
  put_le(main_header, 0, 6);   // reserved
  put_rar_block(archive, main_header);
  for (size_t i = 0; i < members.size(); ++i) {
    const auto& [name, content] = members[i];
    std::vector<uint8_t> header = {0x74};
    put_le(header, 0x8000, 2);  // followed by data
    put_le(header, static_cast<uint32_t>(32 + name.size()), 2);
    put_le(header, static_cast<uint32_t>(content.size()), 4);
    put_le(header, static_cast<uint32_t>(content.size()), 4);
    header.push_back(0);  // made on MS-DOS
    put_le(header, crc32_of(content), 4);
    put_le(header, (0x2A21u << 16) | 0x6000u, 4);
    header.push_back(20);  // version 2.0 expands it
    header.push_back(i < methods.size() ? methods[i] : 0x30);
    put_le(header, static_cast<uint32_t>(name.size()), 2);
    put_le(header, ATTR_ARCHIVE, 4);
    header.insert(header.end(), name.begin(), name.end());
    put_rar_block(archive, header);
    archive.insert(archive.end(), content.begin(), content.end());
  }
  std::vector<uint8_t> end = {0x7B};
  put_le(end, 0x4000, 2);
  put_le(end, 7, 2);
  put_rar_block(archive, end);
  return archive;
}

std::vector<uint8_t> stored_zip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members,
                                const std::vector<uint8_t>& attributes) {
  std::vector<ZipEntry> stored;
  for (size_t i = 0; i < members.size(); ++i) {
    const auto& [name, content] = members[i];
    const uint8_t bits = i < attributes.size() ? attributes[i] : 0;
    stored.push_back({.name = name,
                      .crc = crc32_of(content),
                      .size = static_cast<uint32_t>(content.size()),
                      .data = content,
                      .attributes = bits});
  }
  return zip_archive(stored);
}

std::vector<uint8_t> zero_bomb_zip(uint32_t bytes) {
  return zip_archive(
      {{.name = "BOMB.BIN", .method = 8, .crc = crc32_of_zeros(bytes), .size = bytes, .data = zero_deflate(bytes)}});
}

void make_szdd(const std::string& file, const std::string& out, char last_letter) {
  run_tool("mscompress " + quoted(file));
  std::vector<uint8_t> bytes = read_file(file + "_");
  std::filesystem::remove(file + "_");
  const size_t missing_letter = 9;
  bytes.at(missing_letter) = static_cast<uint8_t>(last_letter);
  write_file(out, bytes);
}

}  // namespace rs::test
