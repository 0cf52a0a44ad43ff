#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rs {

// Every text the program shows, prints or writes to the report file, and the
// reasons its JSON records give, one row each:
// - numbered: a text of vmsgs.txt, by its slot, with what it is for;
// - named: a text of the program's own, with its name (as the code and the
//   file vmsgsx.txt use it) and its built-in English default, and, where a
//   JSON record tells the same outcome, the reason that record gives;
// - reason: a reason a JSON record gives that no text on the screen words.
// Conversions are the arguments a text takes, as format_conversions writes
// them ("%lu%s"); a text shown as it stands takes none. A new text of the
// program's own is one named row; its callers write msg("its_name").
enum class MessageKind : uint8_t { numbered, named, reason };

struct MessageRow {
  MessageKind kind;
  int16_t slot;                  // numbered: the first slot
  int16_t slots;                 // numbered: how many slots in a row it covers
  std::string_view name;         // named and reason
  std::string_view text;         // numbered: what it is for; named: the default
  std::string_view conversions;  // numbered and named
  std::string_view reason;       // named and reason: the JSON record's wording
};

constexpr MessageRow numbered(int16_t slot, std::string_view role, std::string_view conversions = "",
                              int16_t slots = 1) {
  return {MessageKind::numbered, slot, slots, {}, role, conversions, {}};
}

constexpr MessageRow named(std::string_view name, std::string_view text, std::string_view conversions,
                           std::string_view reason = "") {
  return {MessageKind::named, -1, 0, name, text, conversions, reason};
}

constexpr MessageRow reason(std::string_view name, std::string_view wording) {
  return {MessageKind::reason, -1, 0, name, {}, {}, wording};
}

inline constexpr auto MESSAGE_TABLE = std::to_array<MessageRow>({
    numbered(14, "a switch letter not recognised, in the error box: the switch", "%s"),
    numbered(15, "title of the summary window; the summary's heading on printer and report file"),
    numbered(16, "summary line: directories", "%lu%s"),
    numbered(17, "summary line: files examined", "%lu%s"),
    numbered(18, "summary line: hidden, system and label entries", "%lu%s"),
    numbered(19, "summary line: program files", "%lu%s"),
    numbered(21, "a path word that cannot be used, in the error box", "%s"),
    numbered(22, "a directory entered (switch D)", "%s%s"),
    numbered(23, "a directory path too long, in the error box", "%s%s"),
    numbered(24, "a hidden, system or label entry (switch I)", "%s%s"),
    numbered(25, "a subdirectory left out: 300 already wait", "%s%s"),
    numbered(26, "a subdirectory left out: no memory for its name", "%s%s"),
    numbered(27, "a file examined (switch F)", "%s%s"),
    numbered(29, "result line: the virus found in a file", "%s%s"),
    numbered(35, "second line of the error box"),
    numbered(38, "disk-error and file-write prompts: write-protected, first line"),
    numbered(39, "disk-error and file-write prompts: drive not ready"),
    numbered(40, "disk-error and file-write prompts: any other error"),
    numbered(42, "result line: the boot sector of a drive holds a virus", "%c%s"),
    numbered(43, "caption of the settings dialog"),
    numbered(45, "result line: an infected file", "%s%s"),
    numbered(47, "text of the memory-check window"),
    numbered(48, "the drive note", "%c"),
    numbered(49, "text of the prompt window"),
    numbered(50, "text above the typed command line"),
    numbered(51, "disk-error and file-write prompts: write-protected, second line"),
    numbered(52, "title of the scan window"),
    numbered(53, "the report file cannot be opened, in the error box"),
    numbered(54, "summary line: infected files", "%lu%s"),
    numbered(55, "summary line: boot-sector infections", "%u%s"),
    numbered(58, "title of the virus list window; its heading on printer and report file"),
    numbered(59, "virus list: the count after a virus's name", "%u%s"),
    numbered(61, "the chosen drive cannot be used, in the error box"),
    numbered(68, "title of the settings dialog"),
    numbered(69, "continue/quit choice: a new command line"),
    numbered(70, "continue/quit choice: quit"),
    numbered(71, "error prompt items: quit"),
    numbered(72, "error prompt items: ignore"),
    numbered(73, "error prompt items: retry"),
    numbered(78, "title of the error box and of the error prompts"),
    numbered(81, "settings dialog: first header line"),
    numbered(82, "settings dialog: second header line"),
    numbered(83, "settings dialog: its eight items", "", 8),
    numbered(96, "caption asking for a key (title, summary windows)"),
    numbered(97, "caption of the scan window"),
    numbered(104, "names of the file viruses, slot 104 + the virus table's row", "", 73),
    numbered(177, "names of the boot-sector viruses, slot 177 + the boot-virus table's row", "", 7),

    // Start-up: a message file that is too short, a title file that cannot be used.
    named("messages_incomplete", "!! Messages file (vmsgs.txt) is incomplete !!", ""),
    named("messages_count", "It holds %d of %d messages - aborting...", "%d%d"),
    named("title_unusable", "!! Cannot use file TARNOLD.ILG !!", ""),
    named("title_short_header", "File too short for its header - aborting...", ""),
    named("title_short_picture", "File shorter than its header says - aborting...", ""),
    named("title_size_outside", "Width or height outside 1 to 127 - aborting...", ""),
    named("title_too_many", "Picture larger than 1277 characters - aborting...", ""),
    named("title_too_large", "Picture larger than the screen - aborting...", ""),
    named("title_zero_or_line_feed", "Picture holds a zero or line feed - aborting...", ""),

    // The scan window, kept open for its results at a terminal; a paused walk
    // there, and the result lines of the turn read again in it.
    named("results_held", "Scan done - press any key", ""),
    named("walk_paused", "Paused - press any key to go on", ""),
    named("results_scrolled", "Lines %lu-%lu of %lu", "%lu%lu%lu"),

    // Containers met in the walk: result lines with the container's path.
    named("container_damaged", "Damaged, the rest of it left out: %s%s", "%s%s"),
    named("container_cut_short", "Cut short, it expands past the limit: %s%s", "%s%s"),
    named("entry_encrypted", "Encrypted, not examined: %s%s", "%s%s"),
    // A folder of a disk image whose clusters lie past its end or cannot be
    // read: result line with the folder's path.
    named("folder_clusters_missing", "Clusters missing, the rest of it left out: %s%s", "%s%s"),
    named("entry_unsupported_method", "Not examined, packed by a method the program cannot read: %s%s", "%s%s"),
    named("container_unsupported_format", "Not examined, a format the program cannot read (%s): %s%s", "%s%s%s"),
    named("container_too_deep", "Not examined, inside more containers than are opened: %s%s", "%s%s"),
    named("image_boot_infected", "The boot sector of %s holds a virus:%s", "%s%s"),
    named("image_boot_unreadable", "The boot sector of %s cannot be read%s", "%s%s"),
    named("image_not_read", "Disk image not read: %s (%s)%s", "%s%s%s"),

    // What became of a repair (switch R): the result line under the file's.
    named("repair_done", "  repaired, infections removed: %u%s", "%u%s"),
    named("repair_done_other_names", "  repaired, infections removed: %u; its other names keep the old bytes%s",
          "%u%s", "its other names keep the old bytes"),
    named("repair_impossible", "  cannot be repaired%s", "%s", "no repair leaves a clean program"),
    named("repair_only_virus", "  not repaired: the file holds nothing but the virus%s", "%s",
          "the file holds nothing but the virus"),
    named("repair_inside_archive", "  cannot be repaired inside an archive%s", "%s",
          "the file lies inside an archive, which is never written"),
    named("repair_inside_decoded_image", "  not written: a disk image kept as %s is only read; convert it to raw%s",
          "%s%s", "a disk image kept as %s is only read"),
    named("repair_inside_backup_folder", "  not repaired: a copy kept in a backup folder%s", "%s",
          "the file lies in a folder of copies kept by --backup"),
    named("repair_not_written", "  repaired copy could not be written%s", "%s",
          "the drive did not take the new content"),
    named("repair_file_changed", "  not written: the file changed during the scan%s", "%s",
          "the file changed during the scan"),
    named("repair_file_locked", "  not written: another program is rewriting it%s", "%s",
          "another program is rewriting it"),
    named("repair_file_system_damaged", "  not written: the file system is damaged there, run fsck.fat%s", "%s",
          "the file system is damaged there"),
    named("repair_original_not_kept", "  not written: the original could not be copied to the backup folder%s",
          "%s", "the original could not be copied to the backup folder"),
    // Why a repaired copy was not written, where the drive gave a critical error.
    reason("drive_write_protected", "the drive is write-protected"),
    reason("drive_not_ready", "the drive is not ready"),
    reason("drive_error", "the drive reported an error"),

    // Boot sectors put back from the copy the virus kept (switch R).
    named("boot_restored", "  boot sector restored from the copy the virus kept%s", "%s"),
    named("boot_no_clean_copy", "  boot sector cannot be restored: no clean copy where the virus keeps it%s", "%s",
          "no clean copy where the virus keeps it"),
    named("boot_copy_implausible", "  boot sector cannot be restored: the copy the virus kept is not plausible%s",
          "%s", "the copy the virus kept is not plausible"),
    named("boot_disk_read_only", "  boot sector cannot be restored: the disk cannot be written%s", "%s",
          "the disk cannot be written"),
    named("boot_inside_decoded_image", "  boot sector not written: a disk image kept as %s is only read%s", "%s%s",
          "a disk image kept in that form is only read"),
    named("boot_not_saved", "  boot sector cannot be restored: the infected sector could not be saved%s", "%s",
          "the infected sector could not be saved"),
    named("summary_boot_restores", "Restored boot sectors   %10u%s", "%u%s"),

    // Finds of other signature engines (YARA rules, ClamAV's database), under
    // the line that names the file, the boot sector or the memory; what such
    // an engine could not look at.
    named("engine_found", "  found %s (%s)%s", "%s%s%s"),
    named("engine_not_repaired", "  not repaired: another engine's find%s", "%s"),
    named("engine_not_examined", "Not examined by %s: %s%s", "%s%s%s"),
    named("memory_engine_not_examined", "Memory not examined by %s%s", "%s%s"),
    named("memory_infected", "Memory holds a virus:%s", "%s"),
    named("summary_engine_finds", "Other engines' finds    %10lu%s", "%lu%s"),
    named("engine_hit", "%s (%s)", "%s%s"),

    // A resident virus found with no bytes to write into it.
    reason("resident_no_low_memory_writes", "no writes for it in low memory; the low-memory search ends"),
    reason("resident_no_top_writes", "no writes for it at the top of memory; the memory scan ends"),
    reason("resident_no_chain_writes", "no writes for it in the memory block chain; the block is passed over"),
});

inline constexpr int MESSAGE_ROWS = static_cast<int>(MESSAGE_TABLE.size());

// The row of a named or reason row, by its name.
constexpr std::optional<int> message_row(std::string_view name) {
  for (int row = 0; row < MESSAGE_ROWS; ++row) {
    if (MESSAGE_TABLE[row].kind != MessageKind::numbered && MESSAGE_TABLE[row].name == name) return row;
  }
  return std::nullopt;
}

// A named text, by its name; a name the table does not hold does not compile.
class MessageName {
 public:
  consteval MessageName(const char* name) : row_(named_row(name)) {}
  constexpr int row() const { return row_; }
  friend constexpr bool operator==(MessageName, MessageName) = default;

 private:
  static consteval int named_row(std::string_view name) {
    const auto row = message_row(name);
    if (!row || MESSAGE_TABLE[*row].kind != MessageKind::named) throw "no named text has this name";
    return *row;
  }
  int row_;
};

// A JSON record's reason, by its row's name; the name must be in the table.
class ReasonName {
 public:
  consteval ReasonName(const char* name) : row_(reason_row(name)) {}
  constexpr int row() const { return row_; }

 private:
  static consteval int reason_row(std::string_view name) {
    const auto row = message_row(name);
    if (!row || MESSAGE_TABLE[*row].reason.empty()) throw "no row with a reason has this name";
    return *row;
  }
  int row_;
};

// The wording a JSON record gives.
constexpr std::string_view reason_text(ReasonName name) { return MESSAGE_TABLE[name.row()].reason; }

}  // namespace rs
