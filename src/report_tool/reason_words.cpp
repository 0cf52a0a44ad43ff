#include "report_tool/reason_words.h"

#include <array>

namespace rs::report_tool {

namespace {

struct Words {
  std::string_view name;
  std::string_view words;
};

constexpr std::array<Words, 18> REASONS = {{
    {"not_found", "a path that names nothing"},
    {"unreadable", "it could not be opened or read"},
    {"changed", "its length changed during the scan"},
    {"too_large", "655,360 bytes or more, too big to load"},
    {"path_too_long", "a path longer than DOS allows"},
    {"pending_limit", "a folder left out: 300 were already waiting"},
    {"no_memory", "no memory was left for it"},
    {"no_such_drive", "no drive stands on the letter"},
    {"encrypted", "encrypted inside its archive"},
    {"damaged", "a container damaged from some point on"},
    {"cut_short", "a container that expands past its limit"},
    {"missing_clusters", "a folder of a disk image that is cut short or unreadable there"},
    {"image_not_read", "a disk image in a form that is read, but not as it lies"},
    {"engine_limit", "more bytes than another engine takes"},
    {"engine_failed", "another engine failed on it"},
    {"unsupported_format", "a container of a format known but not read"},
    {"unsupported_method", "packed by a method that is not read"},
    {"too_deep", "a container inside four others, checked as a file"},
}};

constexpr std::array<Words, 14> RESULTS = {{
    {"repaired", "the file was repaired"},
    {"cannot_repair", "no repair leaves a clean program"},
    {"only_virus", "the file holds nothing but the virus"},
    {"not_written", "repaired in memory, but not written"},
    {"cannot_repair_in_archive", "inside an archive, which is never written"},
    {"read_only_image", "inside a disk image that is only read"},
    {"in_backup_folder", "inside a folder of kept originals"},
    {"restored", "the clean boot sector was put back"},
    {"no_clean_copy", "no clean copy of the boot sector"},
    {"copy_implausible", "the copy the virus kept is no boot sector"},
    {"disk_read_only", "the disk cannot be written"},
    {"not_saved", "the infected sector could not be kept first"},
    {"neutralised", "disabled in memory"},
    {"left_alone", "left alone in memory"},
}};

template <size_t N>
std::string_view words_of(const std::array<Words, N>& table, std::string_view name) {
  for (const Words& row : table) {
    if (row.name == name) return row.words;
  }
  return {};
}

}  // namespace

std::string_view reason_words(std::string_view reason) { return words_of(REASONS, reason); }

std::string_view result_words(std::string_view result) { return words_of(RESULTS, result); }

}  // namespace rs::report_tool
