/*
 * Writes JSON records, one per line, to a file or to standard output. Records for standard output
 * can be held in memory until finish(), which writes them in order and returns the first failure,
 * or an empty text.
 */
#include "app/json_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

namespace rs {

std::unique_ptr<JsonLines> JsonLines::open(const std::string& target, bool hold_standard_output,
                                           std::string& error) {
  if (target == "-") {
    return std::unique_ptr<JsonLines>(new JsonLines(STDOUT_FILENO, false, hold_standard_output, "standard output"));
  }
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "--json " + target + ": the file cannot be made: " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<JsonLines>(new JsonLines(fd, true, false, target));
}

JsonLines::JsonLines(int fd, bool owned, bool hold, std::string name)
    : fd_(fd), owned_(owned), hold_(hold), name_(std::move(name)) {}

JsonLines::~JsonLines() {
  // Standard output is not owned and stays open.
  if (owned_) ::close(fd_);
}

void JsonLines::write(const nlohmann::ordered_json& record) {
  // Invalid UTF-8 is replaced instead of making dump throw.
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
  // A write may take only part of the line, so the loop goes on with the rest. Once a failure is
  // recorded, later records are dropped.
  while (!rest.empty() && failure_.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure_ = "the JSON records could not be written to " + name_ + ": " + std::strerror(errno);
      return;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

std::string JsonLines::finish() {
  // Records written after this go straight out.
  hold_ = false;
  if (!held_.empty()) put(held_);
  held_.clear();
  return failure_;
}

}  // namespace rs
