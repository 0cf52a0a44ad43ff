#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "report_tool/collection.h"

namespace rs::report_tool {

// SARIF 2.1.0: one run for each run of the scanner, a rule for each virus
// (or another engine's rule or signature) it found, one result for each
// find. A result's location is a chain of nested artifacts: the host file,
// then the partition of an image, then the path inside; a boot sector is a
// region of 512 bytes at its byte offset, memory an address. False when the
// rows could not be read back.
bool write_sarif_log(const Collection& collection, std::ostream& out);

// "file:///home/ann/x%20y.img": a host path as a file URI.
std::string file_uri(std::string_view path);
// A path inside a container as a relative URI: DOS backslashes become
// slashes, each segment percent-encoded.
std::string inside_uri(std::string_view path);
// Local time with its offset ("2025-03-14T09:26:53+01:00") as UTC
// ("2025-03-14T08:26:53Z"); empty when it is not such a time.
std::string utc_time(std::string_view local);

}  // namespace rs::report_tool
