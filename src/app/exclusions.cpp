#include "app/exclusions.h"

#include <fnmatch.h>

#include <filesystem>

#include "platform/pc.h"

namespace rs {

namespace {

// A folder of a drive as a path of real names: the host folder, or the host
// file outside every container and image with the names within it.
std::string folder_path(DosDrive& drive, const DosPath& folder) {
  const auto place = drive.host_place(folder);
  if (!place) return {};
  std::string path = place->image.empty() ? place->path : place->image;
  if (!place->image.empty() && place->partition > 0) path += "/PART" + std::to_string(place->partition);
  for (const auto& names : place->names) path += "/" + names;
  return path;
}

}  // namespace

Exclusions::Exclusions(std::vector<std::string> globs) : globs_(std::move(globs)) {}

bool Exclusions::excludes(std::string_view name, std::string_view path) const {
  for (const auto& glob : globs_) {
    const std::string text(glob.find('/') == std::string::npos ? name : path);
    if (fnmatch(glob.c_str(), text.c_str(), 0) == 0) return true;
  }
  return false;
}

// As in the walk, what lies below a folder left out is never reached.
bool Exclusions::excludes_host_path(const std::string& path) const {
  if (globs_.empty()) return false;
  std::error_code error;
  std::string whole = std::filesystem::absolute(path, error).lexically_normal().string();
  while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
  for (std::filesystem::path at = whole; at.has_relative_path(); at = at.parent_path()) {
    if (excludes(at.filename().string(), at.string())) return true;
  }
  return false;
}

void Exclusions::apply_to(Pc& machine) const {
  if (globs_.empty()) return;
  // The entries of one listing share their folder's path.
  machine.dos.leave_out = [this, last_drive = static_cast<DosDrive*>(nullptr), last_folder = DosPath(),
                           last_path = std::string()](DosDrive& drive, const DosPath& folder,
                                                      const DirEntry& entry) mutable {
    if (&drive != last_drive || folder != last_folder) {
      last_drive = &drive;
      last_folder = folder;
      last_path = folder_path(drive, folder);
    }
    const std::string& name = entry.own_name.empty() ? entry.name : entry.own_name;
    return excludes(name, last_path + "/" + name);
  };
}

}  // namespace rs
