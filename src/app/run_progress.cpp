#include "app/run_progress.h"

#include "platform/services/host_services.h"

namespace rs {

namespace {

constexpr size_t DRIVE_ROOT = 3;  // "C:\\"

std::string host_file(const HostPlace& place) { return place.image.empty() ? place.path : place.image; }

bool lies_in(std::string_view path, std::string_view folder) {
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '\\');
}

}  // namespace

std::string walked_item(const HostServices& host, std::string_view path) {
  for (const auto& container : host.entered_containers()) {
    if (!lies_in(path, container)) continue;
    const auto place = host.host_place(container);
    return place ? host_file(*place) : std::string();
  }
  const auto place = host.host_place(path);
  if (!place) return {};
  if (!place->image.empty() || path.size() < DRIVE_ROOT) return host_file(*place);
  const size_t folder_end = path.find('\\', DRIVE_ROOT);
  const std::string_view top = folder_end == std::string_view::npos ? path.substr(0, DRIVE_ROOT)
                                                                    : path.substr(0, folder_end);
  if (top == path) return place->path;
  const auto top_place = host.host_place(top);
  return top_place ? top_place->path : place->path;
}

RunProgress::RunProgress(const HostServices& host, ProgressLine& line, std::function<uint64_t()> finds)
    : host_(host), line_(line), finds_(std::move(finds)) {}

void RunProgress::folder_entered(std::string_view path) { show_if_due(path); }

void RunProgress::file_met(std::string_view path, uint32_t examined_bytes) {
  counts_.files += 1;
  counts_.bytes += examined_bytes;
  show_if_due(path);
}

void RunProgress::finish() {
  if (!line_.live()) {
    counts_.finds = finds_();
    line_.show(counts_);
  }
  line_.finish();
}

// The item is looked up only when the line is drawn, at most ten times a
// second, however many files go by.
void RunProgress::show_if_due(std::string_view path) {
  if (!line_.due()) return;
  if (std::string item = walked_item(host_, path); !item.empty()) counts_.item = std::move(item);
  counts_.finds = finds_();
  line_.show(counts_);
}

}  // namespace rs
