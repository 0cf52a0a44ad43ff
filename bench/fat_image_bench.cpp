// Walks a FAT16 hard-disk image through DOS calls: every directory listed with
// find first/next and every file read whole, as the scan does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doubles/string_printer.h"
#include "host/images/image_drive.h"
#include "platform/key_script.h"
#include "platform/pc.h"

namespace {

constexpr int DIRECTORIES = 10;
constexpr int FILES_PER_DIRECTORY = 100;

// A 32 MB image of one FAT16 file system holding DIRECTORIES folders of small
// and middling files, made once with mkfs.fat and mcopy.
std::string bench_image() {
  static const std::string image = [] {
    const auto folder = std::filesystem::temp_directory_path() / "retroscan-fat-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "tree");
    for (int d = 0; d < DIRECTORIES; ++d) {
      const auto sub = folder / "tree" / ("DIR" + std::to_string(d));
      std::filesystem::create_directories(sub);
      for (int f = 0; f < FILES_PER_DIRECTORY; ++f) {
        std::ofstream out(sub / ("FILE" + std::to_string(f) + ".EXE"), std::ios::binary);
        out << std::string(static_cast<size_t>(1000 + 97 * f), static_cast<char>('A' + f % 26));
      }
    }
    const std::string path = (folder / "disk.img").string();
    const std::string command = "MTOOLS_SKIP_CHECK=1 sh -c 'mkfs.fat -F 16 -C " + path + " 32768 >/dev/null && mcopy -s -i " +
                                path + " " + (folder / "tree").string() + "/* ::/'";
    if (std::system(command.c_str()) != 0) return std::string();
    return path;
  }();
  return image;
}

void walk(rs::Dos& dos, const std::string& directory, std::vector<uint8_t>& buffer, size_t& bytes) {
  std::vector<std::pair<std::string, uint8_t>> entries;
  rs::FindRecord record;
  dos.set_dta(&record);
  for (rs::DosError e = dos.find_first(directory + "*.*", 0x16); e == rs::DosError::none; e = dos.find_next()) {
    entries.emplace_back(record.name(), record.attribute());
  }
  for (const auto& [name, attributes] : entries) {
    if (name == "." || name == "..") continue;
    if (attributes & rs::ATTR_DIRECTORY) {
      walk(dos, directory + name + "\\", buffer, bytes);
      continue;
    }
    uint16_t handle = 0;
    if (dos.open(directory + name, rs::OpenMode::read, handle) != rs::DosError::none) continue;
    size_t count = 0;
    do {
      if (dos.read(handle, buffer, count) != rs::DosError::none) break;
      bytes += count;
    } while (count == buffer.size());
    (void)dos.close(handle);
  }
}

void BM_WalkFatImage(benchmark::State& state) {
  const std::string image = bench_image();
  if (image.empty()) {
    state.SkipWithError("mkfs.fat or mcopy failed");
    return;
  }
  rs::ScriptKeys keys;
  rs::StringPrinter printer;
  rs::Pc machine(keys, printer);
  std::string error;
  if (!rs::mount_disk_image(machine, 'C', image, true, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<uint8_t> buffer(16384);
  size_t bytes = 0;
  for (auto _ : state) walk(machine.dos, "C:\\", buffer, bytes);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetItemsProcessed(state.iterations() * DIRECTORIES * FILES_PER_DIRECTORY);
}
BENCHMARK(BM_WalkFatImage)->Unit(benchmark::kMillisecond);

}  // namespace
