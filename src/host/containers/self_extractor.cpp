#include "host/containers/self_extractor.h"

#include <algorithm>
#include <array>
#include <optional>

#include "host/containers/arc_content.h"
#include "host/containers/arj_content.h"
#include "host/containers/lzh_content.h"
#include "host/containers/zip_directory.h"

namespace rs {

namespace {

using Sector = std::array<uint8_t, SECTOR_BYTES>;

constexpr uint64_t PAGE = 512;
constexpr size_t RELOCATIONS_AT = 0x18;
constexpr size_t NEW_HEADER_AT = 0x3C;
constexpr uint16_t FIRST_NEW_RELOCATIONS = 0x40;  // a new executable's relocation table offset
constexpr size_t LOOK_BYTES = 32;

uint16_t word_at(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// The length of the program its header describes: where it ends in the file.
std::optional<uint64_t> exe_length(const Sector& header) {
  const uint16_t last_page = word_at(header, 2);
  const uint16_t pages = word_at(header, 4);
  if (pages == 0 || last_page >= PAGE) return std::nullopt;
  return pages * PAGE - (last_page == 0 ? 0 : PAGE - last_page);
}

// A Windows, OS/2 or DOS-extender program behind a DOS stub: its own header
// lies where the stub's says, and what follows the stub is that program.
bool new_executable(const SectorStore& file, const Sector& header) {
  if (word_at(header, RELOCATIONS_AT) < FIRST_NEW_RELOCATIONS) return false;
  const uint32_t at = word_at(header, NEW_HEADER_AT) | (static_cast<uint32_t>(word_at(header, NEW_HEADER_AT + 2)) << 16);
  std::array<uint8_t, 2> mark{};
  if (!file.contains(at, mark.size()) || !file.read(at, mark)) return false;
  constexpr std::array<std::array<uint8_t, 2>, 4> NEW_MARKS = {{{'P', 'E'}, {'N', 'E'}, {'L', 'E'}, {'L', 'X'}}};
  return std::find(NEW_MARKS.begin(), NEW_MARKS.end(), mark) != NEW_MARKS.end();
}

bool zip_at(const SectorStore&, uint64_t, std::span<const uint8_t> look) {
  return look[0] == 'P' && look[1] == 'K' && look[2] == 3 && look[3] == 4;
}
bool lzh_at(const SectorStore&, uint64_t, std::span<const uint8_t> look) {
  return look[2] == '-' && look[3] == 'l' && (look[4] == 'h' || look[4] == 'z') && look[6] == '-' && look[20] <= 3;
}
bool arj_at(const SectorStore& file, uint64_t at, std::span<const uint8_t>) { return arj_header_at(file, at); }
bool arc_at(const SectorStore& file, uint64_t at, std::span<const uint8_t>) { return arc_header_at(file, at); }

// The archives a self-extractor may carry, in the order they are looked for
// where the program ends; a ZIP is also found by its end record.
struct CarriedArchive {
  bool (*behind)(const SectorStore& file, uint64_t at, std::span<const uint8_t> look);
  ContainerContent (*open)(const ContainerSource& source);
  bool whole_file;  // read over the whole file (a ZIP's offsets may count from its start)
};

constexpr CarriedArchive CARRIED[] = {
    {zip_at, open_zip, true},
    {lzh_at, open_lzh, false},
    {arj_at, open_arj, false},
    {arc_at, open_arc, false},
};

struct Found {
  const CarriedArchive* archive = nullptr;
  uint64_t at = 0;
};

Found carried_archive(const SectorStore& file, const Sector& header) {
  const auto end = exe_length(header);
  if (!end || *end + LOOK_BYTES > file.size() || new_executable(file, header)) return {};
  std::array<uint8_t, LOOK_BYTES> look{};
  if (!file.read(*end, look)) return {};
  for (const CarriedArchive& archive : CARRIED) {
    if (archive.behind(file, *end, look)) return {&archive, *end};
  }
  if (ends_in_zip_end_record(file)) return {&CARRIED[0], 0};
  return {};
}

}  // namespace

bool self_extractor(const ContainerProbe& probe) { return carried_archive(*probe.file, probe.first).archive != nullptr; }

ContainerContent open_self_extractor(const ContainerSource& source) {
  Sector header{};
  const auto got = static_cast<size_t>(std::min<uint64_t>(source.file->size(), header.size()));
  ContainerContent failed;
  failed.opened.read = ContainerRead::damaged;
  if (!source.file->read(0, std::span(header).first(got))) return failed;
  const Found found = carried_archive(*source.file, header);
  if (!found.archive) return failed;
  if (found.archive->whole_file) return found.archive->open(source);
  const ContainerSource behind{std::make_shared<StoreWindow>(source.file, found.at, source.file->size() - found.at),
                               source.name, source.budget, source.clock, source.decoders, source.host_file};
  return found.archive->open(behind);
}

}  // namespace rs
