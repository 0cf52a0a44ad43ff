// A file of any bytes met in the walk, read as the container it may be:
// entered, every folder listed and every file read as far as the walk
// reads, the containers inside it entered in turn, then left. Whatever the
// bytes, every read stays inside what was read out of them, the reading is
// bounded, and nothing stays entered.
//
// Byte 0 of an input chooses the file's name (it names the one file of a
// compressed file); the other bytes are the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_pc.h"
#include "host/containers/host_container_reader.h"
#include "platform/pc.h"

namespace {

using rs::fuzz::check;

constexpr std::array<const char*, 4> NAMES = {"GAMES.ZIP", "SETUP.EX_", "DISK.IMG", "NOTES.GZ"};
constexpr size_t MOST_ENTRIES = 64;  // per folder
constexpr size_t MOST_BYTES_READ = 1 << 16;  // per file
constexpr int DEEPEST = 8;  // folders below a container's root

void read_file(rs::Pc& machine, const std::string& path) {
  uint16_t handle = 0;
  if (machine.dos.open(path, rs::OpenMode::read, handle) != rs::DosError::none) return;
  std::vector<uint8_t> bytes(4096);
  size_t total = 0;
  for (size_t count = bytes.size(); count == bytes.size() && total < MOST_BYTES_READ; total += count) {
    if (machine.dos.read(handle, bytes, count) != rs::DosError::none) break;
  }
  static_cast<void>(machine.dos.close(handle));
}

void walk(rs::Pc& machine, const std::string& folder, int depth);

void enter(rs::Pc& machine, const std::string& path, uint32_t size) {
  if (!machine.host.holds_container(path, {}, size)) return;
  const size_t entered = machine.host.entered_containers().size();
  const rs::ContainerEntry entry = machine.host.enter_container(path);
  if (!entry.entered) return;
  check(machine.host.entered_containers().size() == entered + 1, "a container entered is on the stack");
  walk(machine, path + "\\", 0);
  machine.host.leave_container();
}

void walk(rs::Pc& machine, const std::string& folder, int depth) {
  rs::FindRecord record;
  machine.dos.set_dta(&record);
  std::vector<std::pair<std::string, rs::FindRecord>> entries;
  for (rs::DosError e = machine.dos.find_first(folder + "*.*", 0xFFFF);
       e == rs::DosError::none && entries.size() < MOST_ENTRIES; e = machine.dos.find_next()) {
    entries.emplace_back(record.name(), record);
  }
  for (const auto& [name, found] : entries) {
    if (name == "." || name == "..") continue;
    const std::string path = folder + name;
    if (found.attribute() & rs::ATTR_DIRECTORY) {
      if (depth < DEEPEST) walk(machine, path + "\\", depth + 1);
      continue;
    }
    read_file(machine, path);
    enter(machine, path, found.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  rs::fuzz::FuzzPc pc;
  auto& machine = *pc.machine;
  machine.host.set_container_reader(rs::make_container_reader([] { return rs::FatStamp{}; }));
  const std::string name = NAMES[data[0] % NAMES.size()];
  pc.drive_c->add_file(name, std::vector<uint8_t>(data + 1, data + size));
  enter(machine, "C:\\" + name, static_cast<uint32_t>(size - 1));
  check(machine.host.entered_containers().empty(), "every container entered is left");
  return 0;
}
