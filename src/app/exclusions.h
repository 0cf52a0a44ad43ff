#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rs {

class Pc;

// The globs of --exclude, as fnmatch reads them (*, ? and [...], a "*"
// matching "/" too). A glob without "/" is matched against a name alone,
// any other one against a whole path: a host path, or inside a container or
// a disk image the host path of the outermost one with the names within it
// after it ("/home/ann/games.zip/My Games/setup.exe").
class Exclusions {
 public:
  explicit Exclusions(std::vector<std::string> globs);

  bool excludes(std::string_view name, std::string_view path) const;
  // A host path of a --files-from list, named by the globs or below a
  // folder they name.
  bool excludes_host_path(const std::string& path) const;
  // From now on every listing of the machine's drives leaves out what the
  // globs name.
  void apply_to(Pc& machine) const;

 private:
  std::vector<std::string> globs_;
};

}  // namespace rs
