#include "platform/services/host_services.h"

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
