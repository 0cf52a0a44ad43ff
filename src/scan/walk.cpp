#include "scan/walk.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/findings.h"
#include "common/message_catalogue.h"
#include "common/part_state.h"
#include "common/report_streams.h"
#include "disk/boot_viruses.h"
#include "disk/engine_sectors.h"
#include "disk/key_poll.h"
#include "platform/pc.h"
#include "report/engine_lines.h"
#include "report/report_line.h"
#include "report/turn_results.h"
#include "report/tallies.h"
#include "report/verdict_lines.h"
#include "scan/engine_check.h"
#include "scan/file_image.h"
#include "scan/file_io.h"
#include "scan/virus_table.h"
#include "ui/caption_while.h"
#include "ui/error_box.h"
#include "ui/screen.h"

namespace rs {

namespace {

constexpr uint8_t ATTR_HIDDEN_SYSTEM_LABEL = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_VOLUME_LABEL;
constexpr std::array<std::string_view, 2> PROGRAM_EXTENSIONS = {"EXE", "COM"};

// Any key pauses the walk until the next key, which is taken whole: the
// scan code of an extended key is not left for the next read. A person at a
// terminal reads in the caption that the walk waits; scripted screens stay
// as they are.
void pause_on_key() {
  if (key_poll() == 0) return;
  const CaptionWhile paused(msg("walk_paused"), pc().keyboard.interactive);
  if (read_key() == 0) read_key();
}

void append(std::array<char, PATH_BUFFER_BYTES>& path, std::string_view text) {
  const size_t end = std::strlen(path.data());
  const size_t room = PATH_BUFFER_BYTES - 1 - end;
  const size_t n = std::min(room, text.size());
  std::copy_n(text.begin(), n, path.begin() + end);
  path[end + n] = '\0';
}

std::unique_ptr<char[]> copy_name(const char* name) {
  const size_t length = std::strlen(name);
  std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
  if (copy) std::memcpy(copy.get(), name, length + 1);
  return copy;
}

void show_left_out(std::string_view format, const char* path) {
  window_printf(format, path, "\n");
  result_line_count(COLOUR_OF_WINDOW, format, path, "\n");
}

// A repair that would leave a file of no bytes found nothing but virus
// copies in it: writing that back would destroy the file and call it clean.
RepairOutcome repair_file() {
  const int passes = repair_until_clean();
  if (passes == 0) return {RepairOutcome::Result::cannot_repair, 0, {}};
  if (file_context().size <= 0) return {RepairOutcome::Result::only_virus, passes, {}};
  SaveResult saved = file_write_back();
  const auto result = saved.written() ? RepairOutcome::Result::repaired : RepairOutcome::Result::not_written;
  return {result, passes, std::move(saved)};
}

// The end of a find listing that ran into trouble, rather than into the end
// of the folder's entries.
bool listing_failed(DosError error) {
  return error != DosError::none && error != DosError::file_not_found && error != DosError::no_more_files;
}

// Asked while the file check still has the file open: bytes past the first
// chunk are read through it, not by opening the file again.
bool holds_container(const char* path, const FindRecord& record) {
  const FileBytes more = [](uint64_t offset, std::span<uint8_t> into) {
    const auto& handle = file_image().file;
    uint32_t at = 0;
    size_t count = 0;
    return handle && offset <= INT32_MAX &&
           pc().dos.seek(*handle, SeekOrigin::start, static_cast<int32_t>(offset), at) == DosError::none &&
           pc().dos.read(*handle, into, count) == DosError::none && count == into.size();
  };
  return pc().host.holds_container(path, image_head(path), record.size(), more);
}

// What of a container was left out, and the result line that says so.
struct ContainerLeftOut {
  ContainerRead read;
  NotExamined why;
  MessageName line;
};

constexpr ContainerLeftOut CONTAINER_LEFT_OUT[] = {
    {ContainerRead::damaged, NotExamined::damaged, "container_damaged"},
    {ContainerRead::cut_short, NotExamined::cut_short, "container_cut_short"},
    {ContainerRead::too_deep, NotExamined::too_deep, "container_too_deep"},
};

const ContainerLeftOut& left_out_of(ContainerRead read) {
  for (const ContainerLeftOut& row : CONTAINER_LEFT_OUT) {
    if (row.read == read) return row;
  }
  return CONTAINER_LEFT_OUT[0];
}

// What of a container could not be read, told as its result line and its
// record of what was not examined; none when it was read whole.
std::optional<NotExamined> tell_left_out(const ContainerEntry& entry, const char* path) {
  if (!entry.why.empty()) {
    const NotExamined why = entry.read == ContainerRead::refused ? NotExamined::image_not_read : NotExamined::damaged;
    findings().not_examined(Examined::container, path, why);
    report_line(msg("image_not_read"), path, entry.why, "\n");
    return why;
  }
  if (entry.read == ContainerRead::unsupported_format) {
    findings().not_examined(Examined::container, path, NotExamined::unsupported_format);
    report_line(msg("container_unsupported_format"), entry.format, path, "\n");
    return NotExamined::unsupported_format;
  }
  if (entry.read == ContainerRead::whole) return std::nullopt;
  const ContainerLeftOut& left_out = left_out_of(entry.read);
  findings().not_examined(Examined::container, path, left_out.why);
  report_line(msg(left_out.line), path, "\n");
  return left_out.why;
}

// A container is walked as a folder of its own, after the boot-virus test of
// the sectors of a disk image. What of it cannot be read is told as a result
// line after what could, so that the report says what was not examined; then
// how many files it held.
void walk_container(std::array<char, PATH_BUFFER_BYTES>& path) {
  const size_t end = std::strlen(path.data());
  const uint32_t files_before = walk_state().files_met;
  const uint32_t examined_before = walk_state().files_examined;
  findings().container_entered(path.data());
  const ContainerEntry entry = pc().host.enter_container(path.data());
  const std::string image(path.data());
  for (const auto& sector : entry.boot_sectors) {
    if (!sector.where.empty()) append(path, "\\" + sector.where);
    if (sector.unreadable) {
      findings().not_examined(Examined::boot_sector, path.data(), NotExamined::unreadable);
      report_line(msg("image_boot_unreadable"), path.data(), "\n");
    } else {
      check_found_boot_sector(path.data(), sector.partition_sector, sector.bytes, sector.offset);
      engine_test_found_sector(path.data(), image.c_str(), sector);
    }
    path[end] = '\0';
  }
  if (entry.entered) {
    append(path, "\\");
    walk_directory(path);
    pc().host.leave_container();
    path[end] = '\0';
  }
  ContainerLeft left;
  left.path = path.data();
  left.listed_as = entry.listed_as;
  left.left_out = tell_left_out(entry, path.data());
  left.members = walk_state().files_met - files_before;
  left.examined = walk_state().files_examined - examined_before;
  findings().container_left(left);
}

}  // namespace

WalkState& walk_state() { return PartState<WalkState>::current(); }

void walk_paths(int count, CommandWords& words) {
  bool any_word = false;
  for (int slot = 1; slot < count && slot < COMMAND_WORD_SLOTS; ++slot) {
    auto& word = words.slots[slot];
    if (!word) continue;
    any_word = true;
    for (char& c : *word) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    scan_path(*word);
  }
  if (!any_word) {
    std::array<char, PATH_BUFFER_BYTES> root{};
    root[0] = '\\';
    walk_directory(root);
  }
  image_free();
}

void scan_path(std::string_view word) {
  // A word that does not fit the path buffer cannot name anything DOS reaches.
  if (word.size() >= PATH_BUFFER_BYTES) {
    findings().not_examined(Examined::path_word, word, NotExamined::path_too_long);
    error_box(msg(21), word);
    return;
  }
  std::array<char, PATH_BUFFER_BYTES> b{};
  std::copy(word.begin(), word.end(), b.begin());
  const std::string_view rest = word.size() >= 1 ? word.substr(1) : std::string_view{};
  if (rest == ":") {
    append(b, "\\");
    walk_directory(b);
    return;
  }
  if (rest == ":\\" || word == "\\") {
    walk_directory(b);
    return;
  }
  uint16_t attributes = 0;
  if (pc().dos.get_attributes(b.data(), attributes) != DosError::none) {
    findings().not_examined(Examined::path_word, b.data(), NotExamined::not_found);
    error_box(msg(21), b.data());
    return;
  }
  if (attributes & ATTR_DIRECTORY) {
    if (word.back() != '\\') {
      // A folder word that fills the path buffer leaves no room for its
      // backslash: it is refused as too long before it is counted or shown.
      if (word.size() + 1 >= PATH_BUFFER_BYTES) {
        findings().not_examined(Examined::folder, b.data(), NotExamined::path_too_long);
        error_box(msg(23), b.data(), "\n");
        return;
      }
      append(b, "\\");
    }
    walk_directory(b);
    return;
  }
  auto& record = walk_state().find_record;
  pc().dos.set_dta(&record);
  if (pc().dos.find_first(b.data(), 0xFFFF) == DosError::none) {
    if (check_file(b.data(), record)) walk_container(b);
  } else {
    findings().not_examined(Examined::path_word, b.data(), NotExamined::not_found);
    error_box(msg(21), b.data());
  }
}

int walk_directory(std::array<char, PATH_BUFFER_BYTES>& path) {
  pause_on_key();
  auto& tallies = scan_tallies();
  const auto& options = scan_options();
  tallies.directories += 1;
  if (options.show_dirs) window_printf(msg(22), path.data(), "\n");
  auto& pending = walk_state().pending_dirs;
  const size_t mark = pending.size();
  const size_t end = std::strlen(path.data());
  if (end > DIRECTORY_PATH_LIMIT) {
    findings().not_examined(Examined::folder, path.data(), NotExamined::path_too_long);
    error_box(msg(23), path.data(), "\n");
    return 0;
  }
  pc().host.progress_folder_entered(path.data());
  append(path, "*.*");

  auto& record = walk_state().find_record;
  pc().dos.set_dta(&record);
  const DosError first = pc().dos.find_first(path.data(), 0xFFFF);
  if (listing_failed(first) && first != DosError::clusters_missing) {
    path[end] = '\0';
    findings().not_examined(Examined::folder, path.data(), NotExamined::unreadable);
  }
  DosError e = first;
  for (; e == DosError::none; pc().dos.set_dta(&record), e = pc().dos.find_next()) {
    path[end] = '\0';
    append(path, record.name());
    const uint8_t attributes = record.attribute();
    if (attributes & ATTR_HIDDEN_SYSTEM_LABEL) {
      tallies.hidden += 1;
      if (options.show_hidden) window_printf(msg(24), path.data(), "\n");
    }
    const bool file = !(attributes & ATTR_DIRECTORY);
    if (file) {
      if (!check_file(path.data(), record)) continue;
    } else if (record.name()[0] == '.') {
      continue;
    }
    if (pending.size() >= PENDING_DIRS_LIMIT) {
      findings().not_examined(Examined::folder, path.data(), NotExamined::pending_limit);
      show_left_out(msg(25), path.data());
      continue;
    }
    auto name = copy_name(record.name());
    if (!name) {
      findings().not_examined(Examined::folder, path.data(), NotExamined::no_memory);
      show_left_out(msg(26), path.data());
      continue;
    }
    pending.push_back({std::move(name), file});
  }
  if (e == DosError::clusters_missing) {
    path[end] = '\0';
    findings().not_examined(Examined::folder, path.data(), NotExamined::missing_clusters);
    report_line(msg("folder_clusters_missing"), path.data(), "\n");
  }

  for (size_t i = mark; i < pending.size(); ++i) {
    path[end] = '\0';
    append(path, pending[i].name.get());
    pending[i].name.reset();
    if (pending[i].container) {
      walk_container(path);
      continue;
    }
    append(path, "\\");
    walk_directory(path);
  }
  pending.resize(mark);
  return 1;
}

namespace {

// The bytes of the file just matched, as they were read.
void tell_examined(const char* path, bool infected) {
  ExaminedFile examined;
  examined.path = path;
  const auto& image = file_image();
  for (int32_t at = 0, slot = 0; at < file_context().size; at += IMAGE_CHUNK_SIZE, ++slot) {
    const auto length = static_cast<size_t>(std::min(IMAGE_CHUNK_SIZE, file_context().size - at));
    examined.bytes.emplace_back(image.chunks[slot].get(), length);
  }
  if (infected) {
    examined.row = file_context().virus_number - 1;
    examined.virus = scan_tallies().hits[examined.row].name;
  }
  findings().file_examined(examined);
}

// The file check after the keyboard poll: the verdict on the file when it
// is infected, what other signature engines found in it, and how many bytes
// of it were examined.
std::optional<FileVerdict> examine_file(const char* path, const FindRecord& record, FileEngineFinds& engines,
                                        uint32_t& examined_bytes) {
  auto& tallies = scan_tallies();
  const auto& options = scan_options();
  tallies.files += 1;
  if (options.show_files) window_printf(msg(27), path, "\n");
  const char* dot = std::strrchr(path, '.');
  if (!dot && !options.all_files) return std::nullopt;
  uint16_t kind = KIND_COM;
  const auto found = dot ? std::find(PROGRAM_EXTENSIONS.begin(), PROGRAM_EXTENSIONS.end(), std::string_view(dot + 1))
                         : PROGRAM_EXTENSIONS.end();
  if (found != PROGRAM_EXTENSIONS.end()) {
    tallies.programs += 1;
    kind = static_cast<uint16_t>(found - PROGRAM_EXTENSIONS.begin());
  } else if (!options.all_files) {
    return std::nullopt;
  }
  if (file_load(path, kind, record.attribute(), static_cast<int32_t>(record.size())) == 0) {
    if (file_image().open_error == DosError::encrypted) report_line(msg("entry_encrypted"), path, "\n");
    if (file_image().open_error == DosError::unsupported_method) report_line(msg("entry_unsupported_method"), path, "\n");
    return std::nullopt;
  }
  // A part of the file that cannot be read ends its check as a failed load
  // does. A repair needs all of the file, so then all of it is read first,
  // and so do other signature engines, which are handed it before a repair
  // changes it, and a listener that hears of every file examined.
  const bool engines_asked = pc().host.engines_asked();
  const bool listing = findings().wants_examined_files();
  const bool whole = !(options.repair || engines_asked || listing) || image_read_all();
  if (whole && engines_asked) engines = engine_check_file(path, found != PROGRAM_EXTENSIONS.end());
  const bool infected = whole && virus_match(1) == 1;
  if (whole && !file_image().read_failed) examined_bytes = record.size();
  if (file_image().read_failed) {
    findings().not_examined(Examined::file, path, image_read_failure());
  } else {
    walk_state().files_examined += 1;
    if (listing) tell_examined(path, infected);
  }
  if (!infected) return std::nullopt;
  tallies.infected += 1;
  const int row = file_context().virus_number - 1;
  return FileVerdict{path, row, tallies.hits[row].name, std::nullopt};
}

}  // namespace

// The file's result lines are written as their facts are known: a file-write
// prompt of the rewrite shows over the lines that name the file.
// Other engines' finds follow the table's, which alone are repaired. A clean
// file stays open for the question whether it holds a container. A file too
// big to be examined as a program and no container is not examined.
// Whoever follows the walk hears of the file once what was found in it has
// been told.
bool check_file(const char* path, const FindRecord& record) {
  pause_on_key();
  if (!(record.attribute() & ATTR_VOLUME_LABEL)) walk_state().files_met += 1;
  file_image().too_large = false;
  FileEngineFinds engines;
  uint32_t examined_bytes = 0;
  std::optional<FileVerdict> verdict = examine_file(path, record, engines, examined_bytes);
  if (verdict || !engines.answer.empty()) {
    {
      const ChannelsTogether one_result;
      if (verdict) {
        report_infected_file(*verdict);
        if (scan_options().repair) {
          verdict->repair = repair_file();
          report_repair(*verdict->repair);
        }
      }
      report_engine_answer(engines.subject, engines.answer, verdict.has_value());
    }
    image_close_file();
    if (verdict) findings().file_infected(*verdict);
    tell_engine_answer(engines.subject, engines.answer);
  }
  const bool container = holds_container(path, record);
  image_close_file();
  if (!container && file_image().too_large) findings().not_examined(Examined::file, path, NotExamined::too_large);
  pc().host.progress_file_met(path, examined_bytes);
  return container;
}

}  // namespace rs
