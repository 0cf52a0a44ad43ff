// The check of one file: any bytes, as a program of either extension, loaded
// into the file image, matched against the virus table and, on a match,
// repaired until clean.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_pc.h"
#include "scan/file_image.h"
#include "scan/file_io.h"
#include "scan/virus_table.h"

namespace {

struct ProgramName {
  const char* name;  // on drive C:
  const char* path;
  uint16_t kind;     // as the load takes it from the extension
};

constexpr ProgramName AS_COM = {"TEST.COM", "C:\\TEST.COM", rs::KIND_COM};
constexpr ProgramName AS_EXE = {"TEST.EXE", "C:\\TEST.EXE", rs::KIND_EXE};

void file_check(rs::fuzz::FuzzPc& fuzz_pc, const std::vector<uint8_t>& bytes, const ProgramName& program) {
  using rs::fuzz::check;
  fuzz_pc.drive_c->add_file(program.name, bytes);
  const auto loaded = static_cast<int32_t>(bytes.size());
  if (rs::file_load(program.path, program.kind, 0x20, loaded) == 0) {
    check(loaded >= rs::IMAGE_CHUNK_SIZE * rs::IMAGE_MAX_CHUNKS, "a file that fits the image loads");
    return;
  }
  const auto& image = rs::file_image();
  const auto& context = rs::file_context();
  check(image.filled == loaded && !image.fault, "the load brings in the whole file");

  const int matched = rs::virus_match(1);
  check(!image.fault, "the match leaves the fault flag as it found it");
  check(image.filled == loaded && context.size == loaded, "the match changes nothing of the file");
  if (matched == 0) return;
  check(context.virus_number >= 1 && context.virus_number <= rs::VIRUS_COUNT,
        "a match names a row of the table");

  const int repairs = rs::repair_until_clean();
  check(repairs >= 0 && repairs <= rs::REPAIR_PASS_LIMIT, "a repair count within the pass limit");
  check(repairs == 0 || !image.fault, "a repair that reached outside the file failed");
  check(context.size >= 0 && context.size <= loaded && image.filled <= loaded,
        "a repair never makes the file longer than what was loaded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  rs::fuzz::FuzzPc fuzz_pc;
  file_check(fuzz_pc, bytes, AS_COM);
  fuzz_pc.restart();
  file_check(fuzz_pc, bytes, AS_EXE);
  return 0;
}
