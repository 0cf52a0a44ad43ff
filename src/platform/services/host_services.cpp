#include "platform/services/host_services.h"

#include <algorithm>
#include <array>

#include "platform/services/backup_tag.h"
#include "platform/storage/sector_store.h"

namespace rs {

bool HostServices::holds_container(std::string_view path, std::span<const uint8_t> head, uint32_t size,
                                   const FileBytes& more) {
  Dos::Reach reach;
  if (!container_reader_ || dos_.reach(path, reach) != DosError::none) return false;
  return !reach.inner.empty() && container_reader_->holds_container(*reach.drive, reach.inner, head, size, more);
}

// A container entered is joined to the DOS path of its file.
ContainerEntry HostServices::enter_container(std::string_view path) {
  ContainerEntry entry;
  Dos::Reach reach;
  if (!container_reader_ || dos_.reach(path, reach) != DosError::none) return entry;
  if (reach.inner.empty()) return entry;
  if (reach.join >= CONTAINER_DEPTH) {
    entry.read = ContainerRead::too_deep;
    return entry;
  }
  OpenedContainer opened = container_reader_->open(*reach.drive, reach.inner);
  entry.read = opened.read;
  entry.boot_sectors = std::move(opened.boot_sectors);
  entry.why = std::move(opened.why);
  entry.format = std::move(opened.format);
  entry.listed_as = std::move(opened.listed_as);
  if (!opened.drive) return entry;
  dos_.join(reach.letter, std::move(reach.names), std::move(opened.drive));
  entry.entered = true;
  return entry;
}

void HostServices::leave_container() { dos_.part(); }

std::vector<std::string> HostServices::entered_containers() const { return dos_.joined(); }

DosError HostServices::keep_original(std::string_view path, std::string& kept_at, std::string& why) {
  kept_at.clear();
  why.clear();
  if (!original_keeper_) return DosError::none;
  Dos::Reach reach;
  if (const DosError e = dos_.reach(path, reach); e != DosError::none) return e;
  if (reach.inner.empty()) return DosError::access_denied;
  // A drive that refuses every change rewrites nothing; its rewrite fails
  // by itself.
  const auto place = reach.drive->host_place(reach.inner);
  if (place && place->read_only) return DosError::none;
  FileOriginal original;
  if (const DosError e = reach.drive->read_original(reach.inner, original); e != DosError::none) return e;
  if (!original_keeper_->keep_file(place, reach.inner, original, kept_at, why)) {
    kept_at.clear();
    return DosError::original_not_kept;
  }
  return DosError::none;
}

// The tag is read through its drive as the content of a container is: the
// file last read, which a rewrite is checked against, stays the one it was.
bool HostServices::tagged_folder(const std::string& folder) const {
  Dos::Reach reach;
  const std::string tag = folder + (folder.ends_with('\\') ? "" : "\\") + std::string(BACKUP_TAG_NAME);
  if (dos_.reach(tag, reach) != DosError::none || reach.inner.empty()) return false;
  const auto store = reach.drive->file_store(reach.inner, false);
  if (!store || store->size() < BACKUP_TAG_LINE.size()) return false;
  std::array<uint8_t, BACKUP_TAG_LINE.size() + 1> first{};
  const size_t length = std::min<uint64_t>(first.size(), store->size());
  if (!store->read(0, std::span(first).first(length))) return false;
  const std::string_view line(reinterpret_cast<const char*>(first.data()), BACKUP_TAG_LINE.size());
  const bool ends = length == BACKUP_TAG_LINE.size() || first.back() == '\n' || first.back() == '\r';
  return line == BACKUP_TAG_LINE && ends;
}

bool HostServices::in_backup_folder(std::string_view path) {
  char letter = 0;
  DosPath names;
  if (dos_.resolve(path, letter, names) != DosError::none) return false;
  for (size_t depth = names.size(); depth-- > 0;) {
    std::string folder = std::string(1, letter) + ":\\";
    for (size_t i = 0; i < depth; ++i) folder += (i == 0 ? "" : "\\") + names[i];
    if (!tagged_folder(folder)) continue;
    const auto place = host_place(folder);
    const std::string where = place && !place->path.empty() && place->inside.empty() ? place->path : folder;
    if (backup_folders_told_.insert(where).second) {
      notes_.push_back(where + ": a folder of copies kept by --backup (it holds " + std::string(BACKUP_TAG_NAME) +
                       "): what lies below it is scanned, never repaired");
    }
    return true;
  }
  return false;
}

std::optional<HostPlace> HostServices::host_place(std::string_view path) const {
  Dos::Reach reach;
  if (dos_.reach(path, reach) != DosError::none) return std::nullopt;
  return reach.drive->host_place(reach.inner);
}

// A thing in one piece is handed as it is; one in several is joined first,
// as an engine reads its bytes in one run.
EngineAnswer HostServices::engines_scan(std::span<const std::span<const uint8_t>> pieces,
                                        const EngineSubject& subject) {
  EngineAnswer answer;
  std::span<const uint8_t> bytes;
  if (pieces.size() == 1) {
    bytes = pieces.front();
  } else {
    engine_bytes_.clear();
    for (const auto piece : pieces) engine_bytes_.insert(engine_bytes_.end(), piece.begin(), piece.end());
    bytes = engine_bytes_;
  }
  for (const auto& engine : engines_) engine->scan(bytes, subject, answer);
  return answer;
}

std::string HostServices::host_file_of(std::string_view path) const {
  const auto place = host_place(path);
  if (!place) return {};
  return place->path.empty() ? place->image : place->path;
}

}  // namespace rs
