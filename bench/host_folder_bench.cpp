#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/folder/make_folder_drive.h"

namespace {

// A folder of 10,000 files whose long names all need aliases of one stem:
// listing it once should take a few tens of milliseconds at most.
class LongNameFolder {
 public:
  LongNameFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "retroscan-bench-XXXXXX").string();
    root = mkdtemp(pattern.data()) ? pattern : std::string();
    for (int i = 0; i < 10'000; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/long program name %05d.exe", i);
      close(open((root + name).c_str(), O_CREAT | O_WRONLY, 0644));
    }
  }
  ~LongNameFolder() {
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
  std::string root;
};

void BM_ListTenThousandLongNames(benchmark::State& state) {
  static LongNameFolder folder;
  std::string error;
  auto drive = rs::make_host_folder_drive(folder.root, false, error);
  std::vector<rs::DirEntry> entries;
  for (auto _ : state) {
    if (drive->list({}, entries) != rs::DosError::none) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(entries.data());
  }
  state.counters["entries"] = static_cast<double>(entries.size());
}
BENCHMARK(BM_ListTenThousandLongNames)->Unit(benchmark::kMillisecond);

void BM_OpenEveryFileAfterOneListing(benchmark::State& state) {
  static LongNameFolder folder;
  std::string error;
  auto drive = rs::make_host_folder_drive(folder.root, false, error);
  std::vector<rs::DirEntry> entries;
  drive->list({}, entries);
  for (auto _ : state) {
    for (const auto& entry : entries) {
      std::unique_ptr<rs::DosFile> file;
      if (drive->open({entry.name}, rs::OpenMode::read, file) != rs::DosError::none) state.SkipWithError("open");
    }
  }
}
BENCHMARK(BM_OpenEveryFileAfterOneListing)->Unit(benchmark::kMillisecond);

}  // namespace
