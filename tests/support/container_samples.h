#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rs::test {

// A folder of inert infected files (COM and EXE, one with a long name, in a
// subfolder too) and one clean file, laid out on the host.
struct SampleTree {
  struct Planted {
    std::string host_path;  // below the tree: "sub/long name.com"
    std::string dos_path;   // below the tree as the walk names it: "SUB\LONGNA~1.COM"
    int row = -1;           // the virus row, -1 for a clean file
  };
  std::vector<Planted> planted;  // in the order of the walk
  uint32_t files = 0;

  // The result lines of a scan of the tree under a DOS path prefix ending in "\".
  std::string result_lines(const std::string& prefix) const;
};

SampleTree plant_sample_tree(const std::string& folder);

// An EXE that a row of the virus table finds, and that row.
std::vector<uint8_t> infected_exe();
int infected_exe_row();

// A container of the sample tree made by a real tool (or, for a format no
// Debian package writes, built here and checked by a Debian reader).
struct ContainerSample {
  std::string name;
  std::string host_name;  // the file made, an 8.3 name
  std::string dos_name;
  std::function<void(const std::string& tree, const std::string& out)> make;
};
const std::vector<ContainerSample>& container_samples();

// An LHA archive of stored (-lh0-) members with level 0 headers, from
// (path inside, content) pairs.
std::vector<uint8_t> stored_lha(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members);

// A RAR (the format of RAR 1.5 to 4) of stored members made on DOS, from
// (path inside, content) pairs; where `methods` gives one, a member's header
// names that method (30h stored to 35h best) of version 2.0, over the same
// bytes.
std::vector<uint8_t> stored_rar(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members,
                                const std::vector<uint8_t>& methods = {});

// A ZIP of stored members under exactly these names (which the zip tool
// would not write: "../x.com", "/abs/x.com"), made on DOS, with the DOS
// attribute bits of `attributes` where given (in the members' order).
std::vector<uint8_t> stored_zip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members,
                                const std::vector<uint8_t>& attributes = {});

// A ZIP holding one member, BOMB.BIN, that expands to `bytes` zero bytes
// (below 4 GiB) from a deflate stream of about bytes / 1000.
std::vector<uint8_t> zero_bomb_zip(uint32_t bytes);

// mscompress's SZDD file of `file` at `out`, with the last letter of the
// name kept in its header as COMPRESS -r keeps it ('\0': none, as mscompress
// leaves it).
void make_szdd(const std::string& file, const std::string& out, char last_letter);

}  // namespace rs::test
