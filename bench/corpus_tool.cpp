// Makes what the scan benchmarks need: a tree of program-like files, and the
// virus table as rules for yara, so that both programs look for the same
// signatures.
//
//   corpus_tool tree DIR FILES MIN_BYTES MAX_BYTES
//   corpus_tool overlays DIR
//   corpus_tool rules
//   corpus_tool signatures       (the rows as ClamAV's logical signatures)
//
// The tree has FILES files, 100 to a folder, the folders 100 to a folder
// above them. Sizes are spread evenly over the logarithm between the two
// bounds, so that small files are many and large ones carry most bytes, as on
// a real disk. Even files are COM programs opening with a near jump into the
// file, odd ones EXE programs whose header gives their length and an entry
// point inside them; the rest is noise. The same arguments make the same tree.
//
// overlays rewrites the header of every EXE of a tree so that the program it
// describes ends halfway through the file: the rest is an overlay of noise,
// as DOS programs with their data behind them have (the self-extractor check
// then looks where the program ends, and at the file's last bytes).
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "noise.h"
#include "scan/virus_table.h"

namespace {

constexpr int FILES_PER_FOLDER = 100;
constexpr int FOLDERS_PER_FOLDER = 100;
constexpr uint32_t EXE_HEADER_PARAGRAPHS = 32;

void put_word(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> program(uint64_t index, size_t size) {
  Noise noise{index * 0x9E3779B97F4A7C15ull + 1};
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t word = noise.next();
    for (size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
  if (size < 3) return bytes;
  if (index % 2 == 0 || size < 1024) {
    const uint64_t room = std::min<uint64_t>(size - 3, 0xFFFF);
    bytes[0] = 0xE9;
    put_word(bytes, 1, static_cast<uint32_t>(noise.next() % (room + 1)));
    return bytes;
  }
  bytes[0] = 'M';
  bytes[1] = 'Z';
  put_word(bytes, 2, static_cast<uint32_t>(size % 512));
  put_word(bytes, 4, static_cast<uint32_t>((size + 511) / 512));
  put_word(bytes, 8, EXE_HEADER_PARAGRAPHS);
  const uint64_t code_paragraphs = (size - EXE_HEADER_PARAGRAPHS * 16) / 16;
  const auto cs = static_cast<uint32_t>(noise.next() % std::min<uint64_t>(code_paragraphs, 0xFFFF));
  put_word(bytes, 20, static_cast<uint32_t>(noise.next() % 256));  // IP
  put_word(bytes, 22, cs);
  put_word(bytes, 24, 0x1C);
  return bytes;
}

bool make_folder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

int make_tree(const std::string& root, long files, double min_bytes, double max_bytes) {
  if (!make_folder(root)) return 1;
  const double low = std::log(min_bytes);
  const double high = std::log(max_bytes);
  Noise sizes{12345};
  for (long i = 0; i < files; ++i) {
    const long folder = i / FILES_PER_FOLDER;
    const std::string top = root + "/A" + std::to_string(folder / FOLDERS_PER_FOLDER);
    const std::string below = top + "/B" + std::to_string(folder % FOLDERS_PER_FOLDER);
    if (i % FILES_PER_FOLDER == 0 && (!make_folder(top) || !make_folder(below))) return 1;
    const double fraction = static_cast<double>(sizes.next() % 1000000) / 1000000.0;
    const auto size = static_cast<size_t>(std::exp(low + fraction * (high - low)));
    const std::string name = below + "/F" + std::to_string(i) + (i % 2 == 0 ? ".COM" : ".EXE");
    const auto bytes = program(static_cast<uint64_t>(i), size);
    FILE* out = std::fopen(name.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
      std::perror(name.c_str());
      return 1;
    }
  }
  return 0;
}

int give_overlays(const std::string& root) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".EXE") continue;
    std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
    std::vector<uint8_t> header(6);
    if (!file.read(reinterpret_cast<char*>(header.data()), 6) || header[0] != 'M' || header[1] != 'Z') continue;
    const auto program_bytes = static_cast<uint32_t>(entry.file_size() / 2);
    put_word(header, 2, program_bytes % 512);
    put_word(header, 4, (program_bytes + 511) / 512);
    file.seekp(0);
    if (!file.write(reinterpret_cast<const char*>(header.data()), 6)) {
      std::perror(entry.path().c_str());
      return 1;
    }
  }
  return 0;
}

void print_hex(const rs::Signature& signature) {
  for (const uint8_t b : signature) std::printf(" %02X", b);
}

// One rule a row: both signatures anywhere in a file at least as long as the
// virus. yara cannot follow a row's locate routine, so it searches every byte.
int print_rules() {
  for (int row = 0; row < rs::VIRUS_COUNT; ++row) {
    const rs::VirusEntry& entry = rs::virus_table[row];
    std::printf("rule row_%d {\n  strings:\n    $one = {", row + 1);
    print_hex(entry.signature1);
    std::printf(" }\n    $two = {");
    print_hex(entry.signature2);
    std::printf(" }\n  condition:\n    filesize >= %u and $one and $two\n}\n", entry.virus_length);
  }
  return 0;
}

void print_bare_hex(const rs::Signature& signature) {
  for (const uint8_t b : signature) std::printf("%02x", b);
}

// The same as ClamAV's logical signatures (an .ldb file), one a row: both
// signatures anywhere in a file of any type.
int print_signatures() {
  for (int row = 0; row < rs::VIRUS_COUNT; ++row) {
    const rs::VirusEntry& entry = rs::virus_table[row];
    std::printf("Retroscan.Row-%d;Target:0;0&1;", row + 1);
    print_bare_hex(entry.signature1);
    std::printf(";");
    print_bare_hex(entry.signature2);
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "rules") == 0) return print_rules();
  if (argc == 2 && std::strcmp(argv[1], "signatures") == 0) return print_signatures();
  if (argc == 6 && std::strcmp(argv[1], "tree") == 0) {
    return make_tree(argv[2], std::atol(argv[3]), std::atof(argv[4]), std::atof(argv[5]));
  }
  if (argc == 3 && std::strcmp(argv[1], "overlays") == 0) return give_overlays(argv[2]);
  std::fprintf(stderr, "usage: corpus_tool tree DIR FILES MIN_BYTES MAX_BYTES | overlays DIR | rules | signatures\n");
  return 2;
}
