// The FAT drives over any disk: mounted (every partition of a hard disk on a
// letter of its own), every file of every drive listed and read, then on the
// first drive a file rewritten, a file created and attributes changed, and
// what was written read back, also after mounting the disk again. The disk
// is held in memory.
//
// Byte 0 of an input chooses the disk: 0 to 4 a floppy of 360K, 720K, 1.2M,
// 1.44M or 2.88M on A:, 5 to 7 a hard disk of 1, 4 or 32 MiB on C:. The
// other bytes are the disk's first bytes; the rest of it is zeros.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "doubles/memory_store.h"
#include "fuzz_pc.h"
#include "platform/fat/disk_mount.h"
#include "platform/pc.h"

namespace {

using rs::fuzz::check;

struct DiskKind {
  char letter;
  size_t bytes;
};

constexpr std::array<DiskKind, 8> DISKS = {{{'A', 368640},
                                            {'A', 737280},
                                            {'A', 1228800},
                                            {'A', 1474560},
                                            {'A', 2949120},
                                            {'C', 1 << 20},
                                            {'C', 4 << 20},
                                            {'C', 32 << 20}}};

constexpr size_t MOST_ENTRIES = 256;  // per directory
constexpr int DEEPEST = 6;
constexpr size_t MOST_FILES_READ = 64;
constexpr size_t MOST_BYTES_READ = 1 << 16;  // per file

// The disk of one kind, made afresh for an input: its first bytes, then
// zeros. Each kind's store is kept from input to input and wiped, because a
// new buffer of up to 32 MiB for every input halved the executions per
// second (its pages were mapped and faulted in anew every time).
std::shared_ptr<rs::MemoryStore> disk_for(size_t kind, std::span<const uint8_t> first_bytes) {
  static std::array<std::shared_ptr<rs::MemoryStore>, DISKS.size()> kept;
  static const std::vector<uint8_t> zeros(1 << 16);
  auto& store = kept[kind];
  if (!store) store = std::make_shared<rs::MemoryStore>(std::vector<uint8_t>(DISKS[kind].bytes));
  for (size_t at = 0; at < store->size(); at += zeros.size()) {
    check(store->write(at, std::span(zeros).first(std::min(zeros.size(), store->size() - at))), "a disk is wiped");
  }
  check(store->write(0, first_bytes), "a disk takes its first bytes");
  return store;
}

// Reads a whole file, at most MOST_BYTES_READ of it.
std::vector<uint8_t> dos_read(rs::Dos& dos, const std::string& path, rs::DosError& error) {
  std::vector<uint8_t> content;
  uint16_t handle = 0;
  error = dos.open(path, rs::OpenMode::read, handle);
  if (error != rs::DosError::none) return content;
  std::array<uint8_t, 4096> piece{};
  size_t count = 0;
  while (content.size() < MOST_BYTES_READ &&
         (error = dos.read(handle, piece, count)) == rs::DosError::none && count > 0) {
    check(count <= piece.size(), "a read gives no more than was asked");
    content.insert(content.end(), piece.begin(), piece.begin() + static_cast<ptrdiff_t>(count));
  }
  static_cast<void>(dos.close(handle));
  return content;
}

// Writes a whole file; true when every byte went and the file was closed.
bool dos_write(rs::Dos& dos, const std::string& path, rs::OpenMode mode, std::span<const uint8_t> bytes) {
  uint16_t handle = 0;
  if (dos.open(path, mode, handle) != rs::DosError::none) return false;
  size_t count = 0;
  if (dos.write(handle, bytes, count) != rs::DosError::none || count != bytes.size()) {
    dos.abandon(handle);
    return false;
  }
  return dos.close(handle) == rs::DosError::none;
}

// The stored form of the name a DOS path leads to, as DOS resolves it.
std::string dos_name(const rs::Dos& dos, const std::string& path) {
  char letter = 0;
  rs::DosPath names;
  std::array<char, 11> fcb{};
  if (dos.resolve(path, letter, names) != rs::DosError::none || names.empty() ||
      !rs::dos_fcb_name(names.back(), fcb)) {
    return {};
  }
  return {fcb.begin(), fcb.end()};
}

struct Listing {
  std::vector<std::string> files;  // paths of the regular files found
};

void walk(rs::Dos& dos, const std::string& directory, int depth, Listing& listing) {
  std::vector<rs::FindRecord> records;
  rs::FindRecord record;
  dos.set_dta(&record);
  for (rs::DosError error = dos.find_first(directory + "*.*", 0x3F);
       error == rs::DosError::none && records.size() < MOST_ENTRIES; error = dos.find_next()) {
    records.push_back(record);
  }
  // A listed name opens the first entry whose stored name matches the name
  // DOS makes of it; where two listed names become the same name, that can
  // be the other one.
  std::map<std::string, int> alike;
  for (const rs::FindRecord& found : records) ++alike[dos_name(dos, directory + found.name())];
  const bool whole = records.size() < MOST_ENTRIES;
  for (const rs::FindRecord& found : records) {
    const std::string name = found.name();
    if (name == "." || name == ".." || (found.attribute() & rs::ATTR_VOLUME_LABEL)) continue;
    const std::string path = directory + name;
    if (found.attribute() & rs::ATTR_DIRECTORY) {
      if (depth < DEEPEST) walk(dos, path + "\\", depth + 1, listing);
      continue;
    }
    if (listing.files.size() >= MOST_FILES_READ) continue;
    listing.files.push_back(path);
    rs::DosError error = rs::DosError::none;
    const std::vector<uint8_t> content = dos_read(dos, path, error);
    if (whole && alike[dos_name(dos, path)] == 1) {
      check(content.size() <= found.size() || content.size() >= MOST_BYTES_READ,
            "a file gives no more bytes than its size");
    }
  }
}

void expect_content(rs::Dos& dos, const std::string& path, const std::vector<uint8_t>& wanted,
                    const char* what) {
  rs::DosError error = rs::DosError::none;
  check(dos_read(dos, path, error) == wanted && error == rs::DosError::none, what);
}

std::vector<uint8_t> content_of(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

// Mounts the disk; the roots of the drives it made, the given letter's
// first.
std::vector<std::string> mount_roots(rs::Pc& machine, char letter, const std::shared_ptr<rs::MemoryStore>& store) {
  std::vector<std::string> roots;
  const rs::DiskMount mount = rs::mount_disk(machine, letter, store);
  for (const rs::MountedDrive& drive : mount.drives) {
    check(machine.dos.drive(drive.letter) != nullptr, "every drive the mount names is mounted");
    roots.push_back(std::string(1, drive.letter) + ":\\");
  }
  check(mount.mounted == !roots.empty(), "a mounted disk has its drives");
  check(roots.empty() || roots.front()[0] == letter, "the given letter comes first");
  return roots;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t kind = data[0] % DISKS.size();
  const DiskKind& disk = DISKS[kind];
  const auto store = disk_for(kind, {data + 1, std::min(size - 1, disk.bytes)});

  rs::fuzz::FuzzPc fuzz_pc;
  rs::Pc& machine = *fuzz_pc.machine;
  machine.dos.set_critical_error_handler([](uint8_t) {});
  const std::vector<std::string> roots = mount_roots(machine, disk.letter, store);
  if (roots.empty()) return 0;
  Listing listing;  // of the first drive
  for (size_t i = 0; i < roots.size(); ++i) {
    Listing found;
    walk(machine.dos, roots[i], 0, found);
    if (i == 0) listing = found;
  }
  const std::string root = roots.front();

  const std::vector<uint8_t> rewritten = content_of(3000, data[0]);
  if (!listing.files.empty() &&
      dos_write(machine.dos, listing.files[0], rs::OpenMode::replace, rewritten)) {
    expect_content(machine.dos, listing.files[0], rewritten, "a rewritten file reads back");
  }
  const std::string created_path = root + "NEWFILE.TXT";
  const std::vector<uint8_t> created = content_of(5000, static_cast<uint8_t>(size));
  const bool made = dos_write(machine.dos, created_path, rs::OpenMode::create, created);
  if (made) expect_content(machine.dos, created_path, created, "a new file reads back");
  uint16_t attributes = 0;
  if (made && machine.dos.set_attributes(created_path, rs::ATTR_READ_ONLY | rs::ATTR_ARCHIVE) ==
                  rs::DosError::none) {
    check(machine.dos.get_attributes(created_path, attributes) == rs::DosError::none &&
              attributes == (rs::ATTR_READ_ONLY | rs::ATTR_ARCHIVE),
          "attributes set are the attributes got");
  }

  for (const std::string& mounted : roots) machine.dos.unmount(mounted[0]);
  check(mount_roots(machine, disk.letter, store) == roots, "the disk mounts again on the same letters");
  if (made) expect_content(machine.dos, created_path, created, "a new file is there after a remount");
  Listing again;
  walk(machine.dos, root, 0, again);
  return 0;
}
