#include "host/printer_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/whole_transfer.h"

namespace rs {

namespace {

constexpr const char* DEFAULT_PRINTER_FILE = "PRN.TXT";

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class FilePrinter : public HostPrinter {
 public:
  FilePrinter(std::string path, bool named, std::shared_ptr<const ProtectedPlaces> protect)
      : path_(std::move(path)), named_(named), protect_(std::move(protect)) {}

  void write(std::string_view text) override {
    if (!failure_.empty()) return;
    std::string why;
    if (!file_) file_ = open_output(path_, {named_, true, protect_.get()}, why);
    if (!file_) {
      failure_ = "the printer output could not be written to " + path_ + ": " + why;
    } else if (!write_all(file_.get(), bytes_of(text))) {
      reader_gone_ = errno == EPIPE;
      failure_ = "the printer output could not be written to " + path_ + ": " + std::strerror(errno);
    }
  }

  std::string finish() override { return failure_; }

 private:
  std::string path_;
  bool named_;
  std::shared_ptr<const ProtectedPlaces> protect_;
  UniqueFd file_;
  std::string failure_;
};

class StandardOutputPrinter : public HostPrinter {
 public:
  explicit StandardOutputPrinter(bool hold) : hold_(hold) {}

  void write(std::string_view text) override {
    if (hold_) {
      held_ += text;
    } else if (failure_.empty() && !write_all(STDOUT_FILENO, bytes_of(text))) {
      reader_gone_ = errno == EPIPE;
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

std::unique_ptr<HostPrinter> make_host_printer(const std::optional<std::string>& option, bool hold_standard_output,
                                               std::shared_ptr<const ProtectedPlaces> protect) {
  if (option && *option == "-") return std::make_unique<StandardOutputPrinter>(hold_standard_output);
  if (option) return std::make_unique<FilePrinter>(*option, true, std::move(protect));
  std::error_code error;
  const auto folder = std::filesystem::current_path(error);
  return std::make_unique<FilePrinter>((folder / DEFAULT_PRINTER_FILE).string(), false, std::move(protect));
}

}  // namespace rs
