#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doubles/string_printer.h"
#include "host/images/memory_image.h"
#include "memscan/memory_scan.h"
#include "platform/key_script.h"
#include "platform/pc.h"

namespace {

// A PC with the clean DOS layout that the program starts with.
struct CleanPc {
  rs::ScriptKeys keys;
  rs::StringPrinter printer;
  rs::Pc machine{keys, printer};

  CleanPc() {
    rs::set_pc(&machine);
    std::string error;
    rs::build_memory(machine, std::nullopt, std::nullopt, error);
  }
  ~CleanPc() { rs::set_pc(nullptr); }

  void plant(int entry, uint16_t segment) {
    const rs::MemorySignature& signature = rs::memory_signatures.at(static_cast<size_t>(entry));
    for (uint16_t i = 0; i < 7; ++i) {
      machine.memory.set_byte(segment, static_cast<uint16_t>(signature.offset1 + i), signature.signature1[i]);
      machine.memory.set_byte(segment, static_cast<uint16_t>(signature.offset2 + i), signature.signature2[i]);
    }
  }

  uint16_t first_block() const {
    const rs::FarPointer lists = machine.dos.list_of_lists();
    return machine.memory.word(lists.segment, static_cast<uint16_t>(lists.offset - 2));
  }
};

// The scan changes the viruses it finds, so each pass starts from a copy.
void scan_from(benchmark::State& state, CleanPc& pc) {
  const std::vector<uint8_t> start(pc.machine.memory.bytes().begin(), pc.machine.memory.bytes().end());
  for (auto _ : state) {
    state.PauseTiming();
    std::ranges::copy(start, pc.machine.memory.bytes().begin());
    state.ResumeTiming();
    rs::memory_scan();
  }
}

void BM_MemoryScanClean(benchmark::State& state) {
  CleanPc pc;
  for (auto _ : state) rs::memory_scan();
}
BENCHMARK(BM_MemoryScanClean)->Unit(benchmark::kMicrosecond);

void BM_MemoryScanVirusInEachPhase(benchmark::State& state) {
  CleanPc pc;
  pc.plant(0, 0x0850);             // low memory, inside the shell's block
  pc.plant(3, 0x9880);             // 30 KB below the top of 640 KiB
  pc.plant(12, pc.first_block());  // the first block of the chain
  scan_from(state, pc);
}
BENCHMARK(BM_MemoryScanVirusInEachPhase)->Unit(benchmark::kMicrosecond);

// The longest low-memory search a dump can ask for: this program loaded
// just below the top of 640 KiB.
void BM_MemoryScanLowMemoryUpTo9000h(benchmark::State& state) {
  CleanPc pc;
  pc.machine.dos.set_program_segment(0x9000);
  for (auto _ : state) rs::memory_scan();
}
BENCHMARK(BM_MemoryScanLowMemoryUpTo9000h)->Unit(benchmark::kMicrosecond);

void BM_BuildCleanMemory(benchmark::State& state) {
  CleanPc pc;
  std::string error;
  for (auto _ : state) rs::build_memory(pc.machine, std::nullopt, std::nullopt, error);
}
BENCHMARK(BM_BuildCleanMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
