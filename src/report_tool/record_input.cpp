#include "report_tool/record_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace rs::report_tool {

namespace {

namespace fs = std::filesystem;

bool folder_files(const fs::path& folder, std::vector<std::string>& files, std::string& error) {
  std::error_code failure;
  std::vector<std::string> found;
  for (fs::recursive_directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored) && it->path().extension() == ".jsonl") found.push_back(it->path().string());
  }
  if (failure) {
    error = "cannot read the folder " + folder.string() + ": " + failure.message();
    return false;
  }
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
  return true;
}

}  // namespace

bool input_files(const std::vector<std::string>& inputs, std::vector<std::string>& files, std::string& error) {
  for (const std::string& input : inputs) {
    if (input == "-") {
      files.push_back(input);
      continue;
    }
    std::error_code failure;
    const fs::file_status status = fs::status(input, failure);
    if (failure) {
      error = "cannot read " + input + ": " + failure.message();
      return false;
    }
    if (fs::is_directory(status)) {
      if (!folder_files(input, files, error)) return false;
    } else {
      files.push_back(input);
    }
  }
  return true;
}

bool read_lines(const std::string& file, const std::function<void(std::string_view line, uint64_t number)>& each,
                std::string& error) {
  const bool standard_input = file == "-";
  std::FILE* stream = standard_input ? stdin : std::fopen(file.c_str(), "rb");
  if (!stream) {
    error = "cannot open " + file + ": " + std::strerror(errno);
    return false;
  }
  char* buffer = nullptr;
  size_t capacity = 0;
  uint64_t number = 0;
  for (ssize_t length; (length = getline(&buffer, &capacity, stream)) >= 0;) {
    std::string_view line(buffer, static_cast<size_t>(length));
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    each(line, ++number);
  }
  const bool failed = std::ferror(stream) != 0;
  const int failure = errno;
  std::free(buffer);
  if (!standard_input) std::fclose(stream);
  if (failed) {
    error = "cannot read " + (standard_input ? std::string("standard input") : file) + ": " + std::strerror(failure);
    return false;
  }
  return true;
}

}  // namespace rs::report_tool
