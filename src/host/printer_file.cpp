#include "host/printer_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace rs {

namespace {

constexpr const char* DEFAULT_PRINTER_FILE = "PRN.TXT";

bool write_all(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

class FilePrinter : public HostPrinter {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  ~FilePrinter() override {
    if (file_) std::fclose(file_);
  }

  void write(std::string_view text) override {
    if (!failure_.empty()) return;
    if (!file_) file_ = std::fopen(path_.c_str(), "ab");
    if (!file_ || !write_all(file_, text)) {
      failure_ = "the printer output could not be written to " + path_ + ": " +
                 std::strerror(errno);
    }
  }

  std::string finish() override { return failure_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  std::string failure_;
};

class StandardOutputPrinter : public HostPrinter {
 public:
  explicit StandardOutputPrinter(bool hold) : hold_(hold) {}

  void write(std::string_view text) override {
    if (hold_) {
      held_ += text;
    } else if (!write_all(stdout, text) && failure_.empty()) {
      failure_ = std::string("the printer output could not be written: ") + std::strerror(errno);
    }
  }

  std::string finish() override {
    hold_ = false;
    write(held_);
    held_.clear();
    return failure_;
  }

 private:
  bool hold_;
  std::string held_;
  std::string failure_;
};

}  // namespace

std::unique_ptr<HostPrinter> make_host_printer(const std::optional<std::string>& option,
                                               bool hold_standard_output) {
  if (option && *option == "-") return std::make_unique<StandardOutputPrinter>(hold_standard_output);
  if (option) return std::make_unique<FilePrinter>(*option);
  std::error_code error;
  const auto folder = std::filesystem::current_path(error);
  return std::make_unique<FilePrinter>((folder / DEFAULT_PRINTER_FILE).string());
}

}  // namespace rs
