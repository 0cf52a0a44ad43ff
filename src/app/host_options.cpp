/*
 * Turns the words of the command line into a HostOptions, or into one line of error text. The
 * parser walks the words once: it looks up each host option in a table, works out where its value
 * stands, and hands that value to the row's apply function, which checks and stores it. The first
 * error ends the parse, and an empty error text means success throughout. Rules that join several
 * options are checked after the last word, so the order in which the options were typed does not
 * matter to them. Last of all, batch mode fills in the settings it implies.
 */
#include "app/host_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/key_script.h"

namespace rs {

namespace {

// Applies an option's value; returns the error line, or an empty text.
using ApplyOption = std::string (*)(HostOptions&, const std::string& value);

// Whether the word after an option that may go without a value is its value.
using TakesNextWord = bool (*)(const std::string& word);

// One row of the option table. When value_may_follow is set, the parser goes by it and not by
// takes_value to find the value; takes_value must then stay false, or the lone option would be
// refused as needing a value.
struct OptionRow {
  std::string_view name;
  bool takes_value;
  ApplyOption apply;
  // An option that may go alone takes "--name=VALUE", or the next word when
  // this says it is its value; alone it is applied with an empty value.
  TakesNextWord value_may_follow = nullptr;
};

// Accepts exactly a letter and a colon, and gives the letter in upper case, so "c:" and "C:" count
// as the same drive when duplicates are looked for.
std::optional<char> drive_letter(std::string_view text) {
  if (text.size() != 2 || text[1] != ':') return std::nullopt;
  const char letter = text[0];
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z') return letter;
  return std::nullopt;
}

// "@@32256", "@@63S" (sectors of 512 bytes), "@@1M" (K, M and G count
// 1024s), as the mtools write a file system's place in an image.
std::optional<uint64_t> offset_value(std::string_view text) {
  // Stays 1 for a plain byte count; that is also how the code below knows there is no unit letter
  // to cut off.
  uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 's': case 'S': unit = 512; break;
      case 'k': case 'K': unit = uint64_t{1} << 10; break;
      case 'm': case 'M': unit = uint64_t{1} << 20; break;
      case 'g': case 'G': unit = uint64_t{1} << 30; break;
      default: break;
    }
    if (unit != 1) text.remove_suffix(1);
  }
  uint64_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // The whole text must be digits, so a unit letter alone, a sign or a space is refused. Dividing
  // the limit by the unit tests for overflow before the multiplication: with G the largest count
  // is 17179869183, as one more would make 2 to the power 64. "63S" gives 63 * 512 = 32256.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || count > UINT64_MAX / unit) {
    return std::nullopt;
  }
  return count * unit;
}

// Takes "@N" or "@@OFFSET" off the end of the path; the error line when the
// number after it is not one.
std::string take_selector(DriveOption& drive, const std::string& value) {
  // The last @ decides, so earlier ones stay in the path. An @ as the very first character leaves
  // no path before it and is taken as part of the name.
  const size_t at = drive.path.rfind('@');
  if (at == std::string::npos || at == 0) return {};
  const std::string_view number = std::string_view(drive.path).substr(at + 1);
  // Two @ signs always mean an offset, so a bad number here is an error, unlike after a single @.
  // The path is cut before the first of the two.
  if (at >= 1 && drive.path[at - 1] == '@') {
    drive.offset = offset_value(number);
    if (!drive.offset) return "--drive " + value + ": write the offset in bytes after @@, such as @@32256 or @@1M";
    drive.path.resize(at - 1);
    return {};
  }
  int partition = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), partition);
  if (number.empty() || error != std::errc{} || end != number.data() + number.size()) return {};
  if (partition < 1) return "--drive " + value + ": partitions are numbered from 1";
  drive.partition = partition;
  drive.path.resize(at);
  return {};
}

// Cuts the value from the outside in: the letter before the first "=", then ":ro" off the end,
// then the selector. ":ro" must go first, because the selector's number has to reach the end of
// the path: "C:=disk.img@2:ro" gives drive C, read-only, partition 2, path "disk.img". The drive
// joins the list only when every check has passed.
std::string apply_drive(HostOptions& o, const std::string& value) {
  constexpr std::string_view READ_ONLY_SUFFIX = ":ro";
  const size_t equals = value.find('=');
  if (equals == std::string::npos) return "--drive " + value + ": write X:=PATH or X:=PATH:ro";
  const auto letter = drive_letter(std::string_view(value).substr(0, equals));
  if (!letter) return "--drive " + value + ": '" + value.substr(0, equals) + "' is no drive letter A: to Z:";
  DriveOption drive;
  drive.letter = *letter;
  drive.path = value.substr(equals + 1);
  if (drive.path.ends_with(READ_ONLY_SUFFIX)) {
    drive.read_only = true;
    drive.path.resize(drive.path.size() - READ_ONLY_SUFFIX.size());
  }
  // Keeps the path with its selector but without ":ro", before take_selector shortens the path
  // itself.
  drive.given = drive.path;
  if (const std::string error = take_selector(drive, value); !error.empty()) return error;
  // Comes after the cuts, so that "C:=", "C:=:ro" and "C:=@@32256", which leave nothing of the
  // path, are all caught.
  if (drive.path.empty()) return "--drive " + value + ": the path is missing";
  for (const auto& earlier : o.drives) {
    if (earlier.letter == drive.letter) {
      return std::string("--drive: drive ") + drive.letter + ": is given twice";
    }
  }
  o.drives.push_back(std::move(drive));
  return {};
}

// Checks the form of the letter alone, not whether a --drive names it.
std::string apply_current(HostOptions& o, const std::string& value) {
  const auto letter = drive_letter(value);
  if (!letter) return "--current " + value + ": write a drive letter A: to Z:";
  o.current_drive = *letter;
  return {};
}

// Reads the segment as hexadecimal with or without "0x", which from_chars does not skip by itself.
// At most four digits are let through, so the value fits 16 bits and the cast loses nothing;
// "00253" is refused for its length.
std::string apply_first_mcb(HostOptions& o, const std::string& value) {
  std::string_view digits(value);
  if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
  unsigned segment = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), segment, 16);
  if (digits.empty() || digits.size() > 4 || error != std::errc{} ||
      end != digits.data() + digits.size()) {
    return "--first-mcb " + value + ": write a hexadecimal segment, such as 0253 or 0x0253";
  }
  o.first_mcb = static_cast<uint16_t>(segment);
  return {};
}

// Parses the script just to report a mistake before the run starts; what is kept is the text, not
// the parsed keys.
std::string apply_keys(HostOptions& o, const std::string& value) {
  const std::string error = parse_key_script(value).error;
  if (!error.empty()) return "--keys: " + error;
  o.keys = value;
  return {};
}

// Reads and checks the whole script now, but stores the file's path and not its contents. Binary
// mode hands the parser the bytes as they stand in the file.
std::string apply_keys_file(HostOptions& o, const std::string& value) {
  std::ifstream file(value, std::ios::binary);
  if (!file) return "--keys-file " + value + ": the file cannot be read";
  const std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string error = parse_key_script(script).error;
  if (!error.empty()) return "--keys-file " + value + ": " + error;
  o.keys_file = value;
  return {};
}

// The folder used when --clamav is given without a value.
constexpr std::string_view CLAMAV_DATABASE_FOLDER = "/var/lib/clamav";
// Upper limit in seconds; the error text is built from it, so the two cannot drift apart.
constexpr int LONGEST_CLAMD_TIMEOUT = 3600;

// The endings of the files of ClamAV's databases, as sigtool and freshclam
// name them.
constexpr std::array<std::string_view, 31> CLAMAV_DATABASE_ENDINGS = {
    ".cvd", ".cld", ".cud", ".hdb", ".hsb", ".hdu", ".hsu", ".mdb", ".msb", ".mdu", ".msu",
    ".ndb", ".ndu", ".ldb", ".ldu", ".idb", ".cdb", ".cat", ".crb", ".cbc", ".pdb", ".gdb",
    ".wdb", ".ftm", ".fp", ".sfp", ".ign", ".ign2", ".imp", ".pwdb", ".info"};

// Looks at the name alone, with case counting, and never opens the file. The array's size must
// match its entries: a spare element would be an empty ending, which every name ends with.
bool names_clamav_database_file(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  return std::any_of(CLAMAV_DATABASE_ENDINGS.begin(), CLAMAV_DATABASE_ENDINGS.end(),
                     [&name](std::string_view ending) { return name.ends_with(ending); });
}

// The word after --clamav is its database when it is a database file or a
// folder holding one; any other word (a DOS word, a folder to scan) is not.
bool holds_clamav_database(const std::string& word) {
  // Keeps a following option from being taken as the value, even if a file of that name exists.
  if (word.starts_with("-")) return false;
  std::error_code error;
  if (std::filesystem::is_regular_file(word, error)) return names_clamav_database_file(word);
  if (!std::filesystem::is_directory(word, error)) return false;
  // Looks at the folder's own entries, not into subfolders, and stops at the first match. The
  // error_code forms keep a folder that cannot be read from throwing; it then counts as holding no
  // database.
  for (std::filesystem::directory_iterator it(word, error), end; !error && it != end; it.increment(error)) {
    if (names_clamav_database_file(it->path())) return true;
  }
  return false;
}

// Adds to a list, so a repeated --yara keeps the earlier values too.
std::string apply_yara(HostOptions& o, const std::string& value) {
  o.yara.push_back(value);
  return {};
}

// An empty value comes from a lone --clamav and from "--clamav=" alike, and both give the default
// folder. A value after "=" is stored without asking holds_clamav_database.
std::string apply_clamav(HostOptions& o, const std::string& value) {
  o.clamav = value.empty() ? std::string(CLAMAV_DATABASE_FOLDER) : value;
  return {};
}

// The number must fill the whole value, so "30s" is refused, as are 0 and 3601.
std::string apply_clamd_timeout(HostOptions& o, const std::string& value) {
  int seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (error != std::errc{} || end != value.data() + value.size() || seconds < 1 || seconds > LONGEST_CLAMD_TIMEOUT) {
    return "--clamd-timeout " + value + ": write a number of seconds from 1 to " +
           std::to_string(LONGEST_CLAMD_TIMEOUT);
  }
  o.clamd_timeout = seconds;
  return {};
}

// Stores the value as it is in the field the table row names; a repeated option overwrites the
// earlier value. Nothing is opened or checked here.
template <auto Field>
std::string apply_text(HostOptions& o, const std::string& value) {
  o.*Field = value;
  return {};
}

// The value is ignored: the parser has already refused "--name=VALUE" for these rows.
template <auto Field>
std::string apply_flag(HostOptions& o, const std::string&) {
  o.*Field = true;
  return {};
}

std::string apply_exclude(HostOptions& o, const std::string& value) {
  o.excludes.push_back(value);
  return {};
}

// A new option needs a row here and the array size raised with it. A size too large would compile
// and leave a row with an empty name and no apply function.
constexpr std::array<OptionRow, 34> OPTIONS = {{
    {"drive", true, apply_drive},
    {"current", true, apply_current},
    {"home", true, apply_text<&HostOptions::home>},
    {"memory", true, apply_text<&HostOptions::memory_file>},
    {"first-mcb", true, apply_first_mcb},
    {"memory-out", true, apply_text<&HostOptions::memory_out>},
    {"monitor", false, apply_flag<&HostOptions::monitor>},
    {"printer", true, apply_text<&HostOptions::printer>},
    {"mono", false, apply_flag<&HostOptions::mono>},
    {"keys", true, apply_keys},
    {"keys-file", true, apply_keys_file},
    {"headless", false, apply_flag<&HostOptions::headless>},
    {"batch", false, apply_flag<&HostOptions::batch>},
    {"screen-log", true, apply_text<&HostOptions::screen_log>},
    {"json", true, apply_text<&HostOptions::json>},
    {"found-status", false, apply_flag<&HostOptions::found_status>},
    {"no-found-status", false, apply_flag<&HostOptions::no_found_status>},
    {"quiet", false, apply_flag<&HostOptions::quiet>},
    {"progress", false, apply_flag<&HostOptions::progress>},
    {"files-from", true, apply_text<&HostOptions::files_from>},
    {"null", false, apply_flag<&HostOptions::null_separated>},
    {"exclude", true, apply_exclude},
    {"list", false, apply_flag<&HostOptions::list>},
    {"report", true, apply_text<&HostOptions::report>},
    {"report-append", false, apply_flag<&HostOptions::report_append>},
    {"backup", true, apply_text<&HostOptions::backup>},
    {"keep-dates", false, apply_flag<&HostOptions::keep_dates>},
    {"no-containers", false, apply_flag<&HostOptions::no_containers>},
    {"yara", true, apply_yara},
    {"clamav", false, apply_clamav, holds_clamav_database},
    {"clamd", true, apply_text<&HostOptions::clamd>},
    {"clamd-timeout", true, apply_clamd_timeout},
    {"help", false, apply_flag<&HostOptions::help>},
    {"version", false, apply_flag<&HostOptions::version>},
}};

// Matches the full name exactly, so shortened options are unknown. The pointer leads into the
// constant table and stays valid.
const OptionRow* find_option(std::string_view name) {
  for (const auto& row : OPTIONS) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace

// Host options start with "--" and may come anywhere before a lone "--";
// "--name VALUE" and "--name=VALUE" are the same. Every other word is a DOS
// word, kept in order, and so is every word after the "--". An option given
// twice counts the last time, except --drive, which is repeated for
// different letters, and --exclude, whose globs all count.
HostOptionsResult parse_host_options(const std::vector<std::string>& arguments) {
  HostOptionsResult result;
  HostOptions& o = result.options;
  bool options_ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // A word with a single dash or a slash is a DOS word too, since only two dashes mark a host
    // option.
    if (options_ended || !word.starts_with("--")) {
      o.dos_words.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      // Marks where the words after "--" begin in the list: "a -- b --c" gives the words a, b and
      // --c, with the mark at 1.
      o.words_before_end = o.dos_words.size();
      continue;
    }
    // The first "=" splits name from value, so "--drive=C:=disk.img" gives the name "drive" and
    // the value "C:=disk.img".
    const size_t equals = word.find('=');
    const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionRow* row = find_option(name);
    if (!row) {
      result.error = "unknown option --" + name + " (retroscan --help lists the options)";
      return result;
    }
    std::string value;
    if (row->value_may_follow) {
      if (equals != std::string::npos) {
        value = word.substr(equals + 1);
      } else if (i + 1 < arguments.size() && row->value_may_follow(arguments[i + 1])) {
        // Moves the index on as well, so the loop does not read the value again as a word of its
        // own. When the next word is not a value, it is left for the next turn.
        value = arguments[++i];
      }
    } else if (equals != std::string::npos) {
      if (!row->takes_value) {
        result.error = "--" + name + " takes no value";
        return result;
      }
      value = word.substr(equals + 1);
    } else if (row->takes_value) {
      if (i + 1 == arguments.size()) {
        result.error = "--" + name + " needs a value";
        return result;
      }
      // The next word is taken whatever it looks like, so "--home --batch" sets home to "--batch".
      value = arguments[++i];
    }
    // Catches "--name=" and an empty next word, so the apply functions of these rows never see an
    // empty value.
    if (row->takes_value && value.empty()) {
      result.error = "--" + name + " needs a value";
      return result;
    }
    result.error = row->apply(o, value);
    if (!result.error.empty()) return result;
  }
  // Without a "--", all the DOS words count as standing before the end.
  if (!options_ended) o.words_before_end = o.dos_words.size();
  // From here on the options are checked against each other. These errors are returned even when
  // --help or --version was given.
  if (o.first_mcb && !o.memory_file) {
    result.error = "--first-mcb belongs to a memory dump given with --memory";
    return result;
  }
  // Standard output carries one of them, whole.
  const auto standard = [](const std::optional<std::string>& target) { return target && *target == "-"; };
  // Adds the three truth values as 0 or 1, so a sum above 1 means at least two of them want
  // standard output.
  if (standard(o.json) + standard(o.printer) + standard(o.report) > 1) {
    result.error = "only one of --json -, --printer - and --report - can go to standard output";
    return result;
  }
  if (o.clamav && o.clamd) {
    result.error = "--clamav and --clamd both hand the files to ClamAV: give one of them";
    return result;
  }
  if (o.null_separated && !o.files_from) {
    result.error = "--null belongs to a list given with --files-from";
    return result;
  }
  if (o.files_from && !o.batch) {
    result.error = "--files-from scans its paths one turn after another without a person at the keys: give --batch";
    return result;
  }
  // Both flags are tested because --batch has not yet switched headless on at this point.
  if (o.progress && !o.batch && !o.headless) {
    result.error = "--progress tells on standard error how far a run without a screen has got: give --batch";
    return result;
  }
  if (o.progress && o.quiet) {
    result.error = "--progress and --quiet cannot both be given";
    return result;
  }
  if (o.found_status && o.no_found_status) {
    result.error = "--found-status and --no-found-status cannot both be given";
    return result;
  }
  // Runs after the checks, so they judge what was typed and not what batch adds. A batch run
  // reports finds in its exit status unless --no-found-status was given.
  if (o.batch) {
    o.headless = true;
    if (!o.no_found_status) o.found_status = true;
  }
  return result;
}

}  // namespace rs
