#include "app/json_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "host/output_file.h"

namespace rs {

std::unique_ptr<JsonLines> JsonLines::open(const std::string& target, bool hold_standard_output,
                                           std::string& error) {
  if (target == "-") {
    return std::unique_ptr<JsonLines>(new JsonLines(STDOUT_FILENO, false, hold_standard_output, "standard output"));
  }
  std::string why;
  UniqueFd fd = open_output(target, {true, false, nullptr}, why);
  if (!fd) {
    error = "--json " + target + ": the file cannot be made: " + why;
    return nullptr;
  }
  return std::unique_ptr<JsonLines>(new JsonLines(fd.release(), true, false, target));
}

JsonLines::JsonLines(int fd, bool owned, bool hold, std::string name)
    : fd_(fd), owned_(owned), hold_(hold), name_(std::move(name)) {}

JsonLines::~JsonLines() {
  if (owned_) ::close(fd_);
}

void JsonLines::write(const nlohmann::ordered_json& record) {
  std::string line = record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  line += '\n';
  if (hold_) {
    held_ += line;
  } else {
    put(line);
  }
}

void JsonLines::put(const std::string& line) {
  std::string_view rest = line;
  while (!rest.empty() && failure_.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reader_gone_ = n < 0 && errno == EPIPE;
      failure_ = "the JSON records could not be written to " + name_ + ": " + std::strerror(errno);
      return;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

std::string JsonLines::finish() {
  hold_ = false;
  if (!held_.empty()) put(held_);
  held_.clear();
  return failure_;
}

}  // namespace rs
