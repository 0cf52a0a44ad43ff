#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>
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
  if (drive->list({}, entries) != rs::DosError::none) state.SkipWithError("list");
  for (auto _ : state) {
    for (const auto& entry : entries) {
      std::unique_ptr<rs::DosFile> file;
      if (drive->open({entry.name}, rs::OpenMode::read, file) != rs::DosError::none) state.SkipWithError("open");
    }
  }
}
BENCHMARK(BM_OpenEveryFileAfterOneListing)->Unit(benchmark::kMillisecond);

// A folder of N program files, each read and then rewritten in turn as a
// repair does (the new content flushed, then renamed over the old file):
// the cost per file must not grow with the folder.
void BM_RewriteEveryFileOfAFolder(benchmark::State& state) {
  const auto files = static_cast<int>(state.range(0));
  const std::vector<uint8_t> content(2000, 0x90);
  for (auto _ : state) {
    state.PauseTiming();
    std::string pattern = (std::filesystem::temp_directory_path() / "retroscan-bench-XXXXXX").string();
    const std::string root = mkdtemp(pattern.data()) ? pattern : std::string();
    for (int i = 0; i < files; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/infected program %05d.com", i);
      const int fd = open((root + name).c_str(), O_CREAT | O_WRONLY, 0644);
      if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) state.SkipWithError("write");
      close(fd);
    }
    std::string error;
    auto drive = rs::make_host_folder_drive(root, false, error);
    std::vector<rs::DirEntry> entries;
    state.ResumeTiming();
    if (drive->list({}, entries) != rs::DosError::none) state.SkipWithError("list");
    std::vector<uint8_t> bytes(16384);
    for (const auto& entry : entries) {
      std::unique_ptr<rs::DosFile> file;
      size_t count = 0;
      if (drive->open({entry.name}, rs::OpenMode::read, file) != rs::DosError::none ||
          file->read(bytes, count) != rs::DosError::none || file->close() != rs::DosError::none) {
        state.SkipWithError("read");
      }
      if (drive->open({entry.name}, rs::OpenMode::replace, file) != rs::DosError::none ||
          file->write(std::span(bytes).first(count - 100), count) != rs::DosError::none ||
          file->close() != rs::DosError::none) {
        state.SkipWithError("rewrite");
      }
    }
    state.PauseTiming();
    std::error_code removed;
    std::filesystem::remove_all(root, removed);
    state.ResumeTiming();
  }
  state.counters["files"] = files;
}
BENCHMARK(BM_RewriteEveryFileOfAFolder)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
