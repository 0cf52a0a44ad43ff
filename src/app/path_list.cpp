#include "app/path_list.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace rs {

std::unique_ptr<PathList> PathList::open(const std::string& source, bool null_separated, std::string& error) {
  const char separator = null_separated ? '\0' : '\n';
  if (source == "-") return std::unique_ptr<PathList>(new PathList(stdin, false, separator, "standard input"));
  std::FILE* file = std::fopen(source.c_str(), "rbe");
  if (!file) {
    error = "--files-from " + source + ": the list cannot be read: " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<PathList>(new PathList(file, true, separator, source));
}

PathList::PathList(std::FILE* file, bool owned, char separator, std::string name)
    : file_(file), owned_(owned), separator_(separator), name_(std::move(name)) {}

PathList::~PathList() {
  std::free(buffer_);
  if (owned_) std::fclose(file_);
}

bool PathList::next(std::string& path) {
  for (;;) {
    errno = 0;
    const ssize_t length = getdelim(&buffer_, &capacity_, separator_, file_);
    if (length < 0) {
      if (std::ferror(file_) && failure_.empty()) {
        failure_ = "the list of --files-from could not be read from " + name_ + ": " + std::strerror(errno);
      }
      return false;
    }
    path.assign(buffer_, static_cast<size_t>(length));
    if (!path.empty() && path.back() == separator_) path.pop_back();
    if (!path.empty()) return true;
  }
}

}  // namespace rs
