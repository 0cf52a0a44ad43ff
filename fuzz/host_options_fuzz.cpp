// The host options over any command line: the input's words are separated
// by zero bytes. An input that names --keys-file is left alone: the option
// reads the host file it names, which may be a device that never ends.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/host_options.h"
#include "fuzz_pc.h"
#include "platform/key_script.h"

namespace {

using rs::fuzz::check;

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\0', start);
    words.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return words;
    start = end + 1;
  }
}

void check_drives(const rs::HostOptions& options) {
  std::set<char> letters;
  for (const rs::DriveOption& drive : options.drives) {
    check(drive.letter >= 'A' && drive.letter <= 'Z', "a drive letter is A to Z");
    check(!drive.path.empty(), "a drive has a path");
    check(letters.insert(drive.letter).second, "no drive letter is given twice");
  }
  if (options.current_drive) {
    check(*options.current_drive >= 'A' && *options.current_drive <= 'Z', "the current drive is A to Z");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.find("--keys-file") != std::string_view::npos) return 0;
  const std::vector<std::string> arguments = words_of(text);
  const rs::HostOptionsResult parsed = rs::parse_host_options(arguments);
  if (!parsed.error.empty()) return 0;
  const rs::HostOptions& options = parsed.options;
  check(options.dos_words.size() <= arguments.size(), "no more DOS words than words");
  check_drives(options);
  check(!options.batch || options.headless, "batch runs are headless");
  check(!options.first_mcb || options.memory_file, "a first block belongs to a memory dump");
  if (options.keys) check(rs::parse_key_script(*options.keys).error.empty(), "the keys given parse");
  check(!(options.clamav && options.clamd), "ClamAV in the process or through clamd, not both");
  check(options.clamd_timeout >= 1 && options.clamd_timeout <= 3600, "clamd's timeout is 1 s to an hour");
  if (options.clamav) check(!options.clamav->empty(), "a ClamAV database is named");
  return 0;
}
