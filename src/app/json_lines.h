#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace rs {

// JSON Lines on a host file or standard output ("-"): one object a line,
// each line written whole in one call as soon as it is there, so that a
// reader following the file sees every record at once. While the screen is
// drawn on the terminal that standard output also is (hold_standard_output),
// the lines wait until the terminal is given back.
class JsonLines {
 public:
  // Nothing, with an error line, when the file cannot be made.
  static std::unique_ptr<JsonLines> open(const std::string& target, bool hold_standard_output,
                                         std::string& error);
  ~JsonLines();
  JsonLines(const JsonLines&) = delete;
  JsonLines& operator=(const JsonLines&) = delete;

  // Texts that are not UTF-8 (host names are bytes) have their bad bytes
  // replaced by U+FFFD, and their exact bytes in base64 beside them under
  // the key with "_base64" (docs/json.md); C1 control characters are
  // written as \u escapes.
  void write(const nlohmann::ordered_json& record);
  // The run is over: lines held back go out now. One line about the first
  // write that failed, or an empty text.
  std::string finish();
  // A write found that the program reading the records (a pipe) has gone.
  bool reader_gone() const { return reader_gone_; }

 private:
  JsonLines(int fd, bool owned, bool hold, std::string name);
  void put(const std::string& line);

  int fd_;
  bool owned_;
  bool hold_;
  std::string name_;
  std::string held_;
  std::string failure_;
  bool reader_gone_ = false;
};

}  // namespace rs
