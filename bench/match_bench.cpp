// Matching a loaded 10 KB file against the virus table, next to what loading
// such a file from the page cache costs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "report/tallies.h"
#include "scan/file_image.h"
#include "scan/virus_table.h"
#include "shell/program_state.h"

namespace {

using namespace rs;

constexpr size_t FILE_BYTES = 10240;
constexpr int LATE_ROW = 70;  // located from the COM jump: base = J + 2

std::vector<uint8_t> noise(uint32_t seed) {
  std::vector<uint8_t> bytes(FILE_BYTES);
  for (auto& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

void put_word(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> clean_com() {
  auto bytes = noise(1);
  bytes[0] = 0xE9;
  put_word(bytes, 1, 0x2000);
  return bytes;
}

std::vector<uint8_t> clean_exe() {
  auto bytes = noise(2);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  put_word(bytes, 2, FILE_BYTES & 0x1FF);
  put_word(bytes, 4, (FILE_BYTES + 511) / 512);
  put_word(bytes, 8, 32);
  put_word(bytes, 20, 0x10);
  put_word(bytes, 22, 0x20);
  return bytes;
}

// A host of 10240 - 1704 bytes with the late row's signatures in the 1704
// bytes after it, where the jump at offset 0 leads.
std::vector<uint8_t> infected_com() {
  auto bytes = noise(3);
  const VirusEntry& entry = virus_table[LATE_ROW];
  const size_t base = FILE_BYTES - entry.virus_length;
  bytes[0] = 0xE9;
  put_word(bytes, 1, static_cast<uint16_t>(base - 2));
  std::memcpy(&bytes[base + static_cast<size_t>(entry.offset1)], entry.signature1.data(), SIGNATURE_BYTES);
  std::memcpy(&bytes[base + static_cast<size_t>(entry.offset2)], entry.signature2.data(), SIGNATURE_BYTES);
  return bytes;
}

void load(const std::vector<uint8_t>& bytes, uint16_t extension_kind) {
  auto& image = file_image();
  image_reset();
  for (size_t from = 0, c = 0; from <= bytes.size(); from += IMAGE_CHUNK_SIZE, ++c) {
    image.chunks[c] = std::make_unique<uint8_t[]>(IMAGE_CHUNK_SIZE);
    const size_t count = std::min<size_t>(IMAGE_CHUNK_SIZE, bytes.size() - from);
    std::memcpy(image.chunks[c].get(), bytes.data() + from, count);
  }
  image.filled = static_cast<int32_t>(bytes.size());
  file_context().size = static_cast<int32_t>(bytes.size());
  file_context().kind = extension_kind;
}

void match_file(benchmark::State& state, const std::vector<uint8_t>& bytes, uint16_t kind,
                int expected) {
  const ProgramState program;
  load(bytes, kind);
  for (auto _ : state) {
    file_context().kind = kind;
    const int matched = virus_match(1);
    benchmark::DoNotOptimize(matched);
    if (matched != expected) {
      state.SkipWithError("unexpected match result");
      break;
    }
  }
}

void BM_MatchCleanCom(benchmark::State& state) { match_file(state, clean_com(), KIND_COM, 0); }
void BM_MatchCleanExe(benchmark::State& state) { match_file(state, clean_exe(), KIND_EXE, 0); }
void BM_MatchInfectedLateRow(benchmark::State& state) {
  match_file(state, infected_com(), KIND_COM, 1);
}

// Open, read and close a 10 KB file that sits in the page cache.
void BM_LoadFromPageCache(benchmark::State& state) {
  std::string path = "/tmp/match_bench_XXXXXX";
  const int out = mkstemp(path.data());
  const auto bytes = clean_com();
  if (out < 0 || write(out, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    state.SkipWithError("cannot write the test file");
    return;
  }
  close(out);
  std::vector<uint8_t> buffer(IMAGE_CHUNK_SIZE);
  for (auto _ : state) {
    const int in = open(path.c_str(), O_RDONLY);
    const ssize_t got = read(in, buffer.data(), buffer.size());
    close(in);
    benchmark::DoNotOptimize(got);
    if (got != static_cast<ssize_t>(bytes.size())) {
      state.SkipWithError("short read");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  unlink(path.c_str());
}

BENCHMARK(BM_MatchCleanCom);
BENCHMARK(BM_MatchCleanExe);
BENCHMARK(BM_MatchInfectedLateRow);
BENCHMARK(BM_LoadFromPageCache);

}  // namespace
