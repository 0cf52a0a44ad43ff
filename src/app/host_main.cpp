#include "app/host_main.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/batch_lines.h"
#include "app/beside_progress.h"
#include "app/engine_loading.h"
#include "app/exclusions.h"
#include "app/host_options.h"
#include "app/host_path_word.h"
#include "app/json_lines.h"
#include "app/listed_turns.h"
#include "app/path_list.h"
#include "app/progress_line.h"
#include "app/run_findings.h"
#include "app/run_progress.h"
#include "host/backup_folder.h"
#include "host/clock.h"
#include "host/containers/host_container_reader.h"
#include "host/heap_keeping.h"
#include "host/folder/make_folder_drive.h"
#include "host/images/image_drive.h"
#include "host/images/memory_image.h"
#include "host/printer_file.h"
#include "host/report_file.h"
#include "host/stop_signals.h"
#include "host/terminal/key_chain.h"
#include "host/terminal/screen_log.h"
#include "host/terminal/terminal.h"
#include "platform/dos_exit.h"
#include "platform/fat/disk_mount.h"
#include "platform/key_script.h"
#include "platform/pc.h"
#include "platform/services/backup_tag.h"
#include "shell/program.h"
#include "shell/program_state.h"

namespace rs {

const char* const HOST_HELP =
    "Usage: retroscan [HOST OPTIONS] [DOS WORDS]\n"
    "\n"
    "Scans DOS programs, disk images and memory for the viruses of the DOS era,\n"
    "on a full-screen text display. DOS WORDS are the DOS program's command line:\n"
    "paths, drive letters and switches such as -s or /w. A word that is a host path\n"
    "(it starts with /, ./, ../ or ~/ and names a file or folder that exists),\n"
    "given here or typed at the prompt, is mounted as a drive of its own; other\n"
    "words (/s, /a/d, //, /ad, ~TMP.COM) are read as DOS read them. At the prompt a\n"
    "host folder with blanks in its name goes in double quotes: \"./my games\" -s.\n"
    "\n"
    "In scripts: retroscan --batch ./games, or retroscan --batch --json - ./games\n"
    "for JSON records. Under --batch each find and each thing not examined is a\n"
    "line on standard output (tab-separated: found, the virus, what, the host\n"
    "path and the names inside archives and images), then a summary line.\n"
    "\n"
    "Host options:\n"
    "  --drive X:=PATH[:ro]  drive X: over a host folder or a disk image file;\n"
    "                        :ro makes it write-protected; repeatable\n"
    "                        (default: C: is the current folder). A hard-disk\n"
    "                        image gives X: its first primary FAT partition,\n"
    "                        then its logical drives and other primary FAT\n"
    "                        partitions the following free letters, as DOS\n"
    "                        letters them; with --batch one line on standard\n"
    "                        error says which letter is which partition. An\n"
    "                        image is told by its content: raw sectors, or\n"
    "                        ImageDisk, Teledisk, CopyQM, ApriDisk, CFI, DiskDupe,\n"
    "                        DiskCopy, VHD, VHDX, VMDK, qcow, qcow2 or VDI; only\n"
    "                        raw sectors (a fixed VHD too) are ever written\n"
    "  --drive X:=IMAGE@N    partition N of a hard-disk image alone, numbered as\n"
    "                        fdisk numbers them (1-4 primary, 5 on logical)\n"
    "  --drive X:=IMAGE@@OFFSET  the file system OFFSET bytes into the image\n"
    "                        (as the mtools write it: 32256, 63S sectors, 1M)\n"
    "  --current X:          the current DOS drive (default C:)\n"
    "  --home DIR            the folder shown as Z:, holding the message and title\n"
    "                        files (default: data/ beside the executable, or\n"
    "                        share/retroscan of the installation)\n"
    "  --memory FILE         conventional memory from a raw dump (from address 0)\n"
    "                        (default: a clean DOS memory layout)\n"
    "  --first-mcb SEG       in that dump, the first memory control block, in hex\n"
    "                        (0253 or 0x0253; default: the one DOS's list of lists\n"
    "                        names, else found by following the chain; --batch\n"
    "                        says which on standard error)\n"
    "  --memory-out FILE     write the whole megabyte of memory after the run\n"
    "  --monitor             a resident monitor is installed\n"
    "  --printer FILE|-      where printer output goes; - is standard output\n"
    "                        (default: PRN.TXT in the current folder, added to)\n"
    "  --mono                monochrome display\n"
    "  --keys TEXT           keys to type first, such as \"C:{ENTER}{ESC}\"\n"
    "  --keys-file FILE      keys to type first, read from a file\n"
    "  --headless            draw nothing; keys come only from --keys/--keys-file\n"
    "  --batch               --headless, then Esc for every further key; a prompt\n"
    "                        that Esc cannot answer ends the run after 3 of them\n"
    "                        (status 2, the prompt named on standard error); an\n"
    "                        error window is also a line on standard error and\n"
    "                        ends the run with 2; the lines for scripts on\n"
    "                        standard output (--headless too), and the statuses\n"
    "                        of --found-status\n"
    "  --quiet               no lines for scripts on standard output, and no\n"
    "                        progress line\n"
    "  --progress            where the run stands on standard error: under --batch\n"
    "                        a line kept up to date when it is a terminal (files,\n"
    "                        bytes examined, finds, the rates, the image or folder\n"
    "                        being walked); with --progress also into a pipe or a\n"
    "                        file, a line every 5 seconds\n"
    "  --screen-log FILE     at every wait for a key, add the 80 x 25 screen as text\n"
    "                        and a line \"--- wait N\"; the scan window with its\n"
    "                        results, which a terminal holds, with \"--- held\"\n"
    "  --json FILE|-         what the run finds as JSON Lines: the start, each find,\n"
    "                        each thing not examined, a summary per drive, the end;\n"
    "                        with -, standard output holds the records alone\n"
    "  --found-status        end with status 3 when a virus was found (file, boot\n"
    "                        sector or memory), else 4 when something was not\n"
    "                        examined, when the run otherwise went well (on by\n"
    "                        default under --batch)\n"
    "  --no-found-status     a batch run ends with 0 all the same\n"
    "  --files-from FILE|-   with --batch, scan each host path of the list (one a\n"
    "                        line; - is standard input) in a turn of its own\n"
    "  --null                the paths of --files-from end with NUL bytes, as\n"
    "                        find -print0 writes them\n"
    "  --exclude GLOB        leave out what GLOB names: without a /, a name; else\n"
    "                        a host path, inside archives and images the names in\n"
    "                        them after it; repeatable\n"
    "  --list                a record (and a batch line) for each file examined,\n"
    "                        read whole: size, SHA-256, CRC-32 and verdict\n"
    "  --report FILE|-       the host file that -w writes; - is standard output\n"
    "                        (default: VIRUS.DAT in the current folder, never\n"
    "                        inside a drive's image)\n"
    "  --report-append       add to the report file instead of emptying it\n"
    "  --backup DIR          before a repair rewrites a file, copy the original into\n"
    "                        DIR under a path that mirrors where it lies (its host\n"
    "                        path; its image and partition), with its times and\n"
    "                        no wider access than the original; a boot sector a\n"
    "                        repair overwrites is kept there too; DIR holds\n"
    "                        RSBACKUP.TAG, and nothing below a folder with that\n"
    "                        tag is ever repaired\n"
    "  --keep-dates          a repaired file keeps its date and time of last change\n"
    "  --no-containers       archives, CD images and disk images met in the walk\n"
    "                        are plain files (default: their content is walked\n"
    "                        too, as folders beneath them)\n"
    "  --yara FILE           match YARA rules too (source or compiled; repeatable)\n"
    "                        against every file loaded, the boot sectors and the\n"
    "                        memory; rules see dos_path, host_path, kind and\n"
    "                        boot_sector\n"
    "  --clamav [DIR]        the same with ClamAV's database (default\n"
    "                        /var/lib/clamav; the next word is DIR when it holds\n"
    "                        one), loaded into this process\n"
    "  --clamd SOCKET        the same through a running clamd (INSTREAM)\n"
    "  --clamd-timeout SECONDS  how long to wait for clamd's answer (default 30)\n"
    "                        Their finds are reported, never repaired; rules that\n"
    "                        do not compile, a database that does not load or a\n"
    "                        clamd that does not answer end the run with status 2\n"
    "  --help, --version     this text; the version\n"
    "  --                    every word after it is a DOS word, never a host path\n"
    "\n"
    "Keys in scripts: characters as typed, {ENTER} {ESC} {BS} {TAB} {UP} {DOWN}\n"
    "{LEFT} {RIGHT} {F1}..{F10} {CTRL-C} {PAUSE}; {{ is a {.\n"
    "\n"
    "Files the program writes (report, printer, --json, --screen-log, --memory-out)\n"
    "must be plain files: a link, pipe or device named VIRUS.DAT or PRN.TXT is\n"
    "refused. A FILE named with an option may be a device or a pipe, or a link to\n"
    "one (/dev/null, /dev/stdout, >(...)); a link to a plain file is refused, name\n"
    "the file itself. A reader of standard output or of a pipe that goes away\n"
    "(| head -1) ends the run at its next file, with status 2.\n"
    "\n"
    "Keys at the terminal: any key pauses a scan; where the scan window holds its\n"
    "results, PgUp, PgDn, the arrows, Home and End scroll back through them. Ctrl-Z\n"
    "stops the program and fg brings its screen back.\n"
    "\n"
    "Exit status, the worst that applies: 2 a problem (a bad option or switch, a\n"
    "path or drive that cannot be used, a file that could not be written, a batch\n"
    "run that could not go on; told on standard error), 3 with --found-status: a\n"
    "virus was found, 4 with --found-status: nothing found, but something was not\n"
    "examined, 0 everything examined and nothing found; 1 a missing or unusable\n"
    "message or title file; 130 Ctrl-C or SIGINT, 143 SIGTERM (the run ends where\n"
    "it next looks at the keyboard, then the program dies of the signal).\n"
    "\n"
    "NO_COLOR set (and not empty) draws the screen as --mono does. Where the\n"
    "locale's character set is not UTF-8, frames come from the terminal's own\n"
    "line-drawing set.\n";

std::string host_version_line() { return std::string("retroscan ") + RETROSCAN_VERSION + "\n"; }

namespace {

constexpr const char* PROGRAM_PATH = "Z:\\RETROSCN.EXE";
constexpr char HOME_LETTER = 'Z';
constexpr int FOUND_STATUS = 3;
constexpr int LEFT_OUT_STATUS = 4;

int report_error(const std::string& line) {
  std::fprintf(stderr, "retroscan: %s\n", line.c_str());
  return 2;
}

[[noreturn]] void setup_failed(const std::string& line) { dos_exit(2, line); }

// NO_COLOR with any value but an empty one asks for a display without colour.
bool no_colour_asked() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

std::string read_text_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// --keys, then the keys of --keys-file; both were checked with the options.
std::vector<ScriptKey> script_keys(const HostOptions& options) {
  std::vector<ScriptKey> keys;
  if (options.keys) keys = parse_key_script(*options.keys).keys;
  if (options.keys_file) {
    const auto more = parse_key_script(read_text_file(*options.keys_file)).keys;
    keys.insert(keys.end(), more.begin(), more.end());
  }
  return keys;
}

// data/ beside the executable in the build; share/retroscan once installed.
std::array<std::filesystem::path, 2> executable_data_folders() {
  std::error_code error;
  const auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  return {folder / "data", (folder / RETROSCAN_INSTALLED_DATA).lexically_normal()};
}

void mount_folder(Pc& machine, char letter, const std::string& folder, bool read_only) {
  std::string error;
  auto drive = make_host_folder_drive(folder, read_only, error);
  if (!drive) setup_failed(std::string("drive ") + letter + ": (" + folder + "): " + error);
  machine.dos.mount(letter, std::move(drive));
}

// What mounting the drives told, for the lines given after the run.
struct MountLog {
  bool batch = false;
  std::vector<std::string>& notes;

  // An image's remarks, and under --batch the line that says which letter
  // is which of the partitions it lettered.
  void image(const ImageMount& mount) {
    if (batch && !mount.map_line.empty()) notes.push_back(mount.map_line);
    notes.insert(notes.end(), mount.lines.begin(), mount.lines.end());
  }

  // What a host path word mounted, or why a word left a DOS word was not one.
  void path_word(const PathWordMount& mount) {
    image(mount.image);
    if (!mount.note.empty()) notes.push_back(mount.note);
  }
};

std::string drive_words(const DriveOption& drive) { return std::string("--drive ") + drive.letter + ":=" + drive.given; }

// A partition or an offset chosen with the image's name, or every partition.
DiskChoice disk_choice(const DriveOption& drive) {
  DiskChoice choice;
  if (drive.partition) {
    choice.kind = DiskChoice::Kind::one_partition;
    choice.partition = *drive.partition;
  } else if (drive.offset) {
    choice.kind = DiskChoice::Kind::at_offset;
    choice.offset = *drive.offset;
  }
  return choice;
}

// Returns whether the drive is a host folder. The further partitions of an
// image take no letter that a --drive option names.
bool mount_drive_option(Pc& machine, const HostOptions& options, DriveOption drive, MountLog& log) {
  std::error_code error;
  // A file whose own name ends in "@N" is that file whole.
  if (!std::filesystem::exists(drive.path, error) && std::filesystem::exists(drive.given, error)) {
    drive.path = drive.given;
    drive.partition.reset();
    drive.offset.reset();
  }
  const auto status = std::filesystem::status(drive.path, error);
  if (std::filesystem::is_directory(status)) {
    if (drive.partition || drive.offset) {
      setup_failed(drive_words(drive) + ": a partition or an offset names a part of a disk image, not of a folder");
    }
    mount_folder(machine, drive.letter, drive.path, drive.read_only);
    return true;
  }
  if (!std::filesystem::exists(status)) setup_failed(drive_words(drive) + ": there is no such file or folder");
  const auto not_named = [&options](char letter) {
    for (const DriveOption& other : options.drives) {
      if (other.letter == letter) return false;
    }
    return true;
  };
  const ImageMount mount =
      mount_image_file(machine, drive.letter, drive.path, drive.read_only, disk_choice(drive), not_named);
  if (!mount.mounted) setup_failed(drive_words(drive) + ": " + (mount.lines.empty() ? "" : mount.lines.front()));
  log.image(mount);
  return false;
}

// The home folder is drive Z:, where the program finds its message and title
// files. Where no default data folder is there, Z: stays empty and the
// program itself says that its message file cannot be found (status 1); the
// folders it was looked for in are returned, for the line that tells why.
std::string mount_home(Pc& machine, const HostOptions& options) {
  if (options.home) {
    if (!std::filesystem::is_directory(*options.home)) {
      setup_failed("--home " + *options.home + ": there is no such folder");
    }
    mount_folder(machine, HOME_LETTER, *options.home, true);
    return {};
  }
  const auto folders = executable_data_folders();
  for (const auto& data : folders) {
    std::error_code error;
    if (!std::filesystem::is_directory(data, error)) continue;
    mount_folder(machine, HOME_LETTER, data.string(), true);
    return {};
  }
  return folders[0].string() + " nor " + folders[1].string();
}

// Returns the data folder that was missing, or an empty text.
std::string mount_drives(Pc& machine, const HostOptions& options, std::vector<std::string>& words, MountLog& log) {
  bool c_is_folder = true;
  bool c_given = false;
  for (const auto& drive : options.drives) {
    if (drive.letter == HOME_LETTER) {
      setup_failed("--drive Z: is the home folder; give it with --home");
    }
    const bool folder = mount_drive_option(machine, options, drive, log);
    if (drive.letter == 'C') {
      c_given = true;
      c_is_folder = folder;
    }
  }
  if (!c_given) {
    std::error_code error;
    const auto here = std::filesystem::current_path(error);
    if (error) setup_failed("the current folder cannot be drive C: (" + error.message() + ")");
    mount_folder(machine, 'C', here.string(), false);
  }
  const std::string missing_home = mount_home(machine, options);
  for (size_t i = 0; i < options.words_before_end && i < words.size(); ++i) {
    PathWordMount mount;
    if (!mount_host_path_word(machine, words[i], mount)) setup_failed(words[i] + ": " + mount.error);
    log.path_word(mount);
  }
  // A word typed at the prompt is mounted the same way; one that cannot be
  // stays as it is, so the walk says it is not found, and the reason is told
  // after the run.
  machine.host.on_typed_word = [&machine, log](std::string& word) mutable {
    PathWordMount mount;
    const std::string typed = word;
    if (!mount_host_path_word(machine, word, mount)) {
      log.notes.push_back(typed + ": " + mount.error);
    } else {
      log.path_word(mount);
    }
  };
  if (c_is_folder && machine.disk.disk(0x80) == nullptr) attach_clean_hard_disk(machine);
  if (options.current_drive) {
    const char letter = *options.current_drive;
    if (!machine.dos.drive(letter)) {
      setup_failed(std::string("--current ") + letter + ": no drive is mounted on " + letter + ":");
    }
    machine.dos.set_current_drive(static_cast<uint8_t>(letter - 'A'));
  }
  return missing_home;
}

// Returns the data folder that was missing, or an empty text.
std::string prepare_machine(Pc& machine, const HostOptions& options, std::vector<std::string>& words,
                            std::vector<std::string>& notes) {
  machine.dos.set_clock(host_date);
  machine.dos.set_time_clock(host_time);
  if (!options.no_containers) {
    machine.host.set_container_reader(
        make_container_reader([&dos = machine.dos] { return fat_stamp(dos.date(), dos.time()); }));
  }
  MountLog log{options.batch, notes};
  const std::string missing_home = mount_drives(machine, options, words, log);
  std::string error;
  std::string first_block_line;
  if (!build_memory(machine, options.memory_file, options.first_mcb, error, &first_block_line)) {
    setup_failed(error);
  }
  if (options.batch && !first_block_line.empty()) notes.push_back(first_block_line);
  if (options.memory_file) {
    std::error_code failed;
    machine.host.memory_file = std::filesystem::absolute(*options.memory_file, failed).lexically_normal().string();
  }
  if (options.monitor) install_resident_monitor(machine);
  return missing_home;
}

// The folders and image files of write-protected drives, where the report
// and printer files may not be written.
void protect_read_only_places(const Pc& machine, ProtectedPlaces& places) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    DosDrive* drive = machine.dos.drive(letter);
    const auto place = drive ? drive->host_place({}) : std::nullopt;
    if (!place || !place->read_only) continue;
    if (!place->path.empty()) places.add_folder(place->path);
    if (!place->image.empty()) places.add_file(place->image);
  }
}

// The folder of a writable host drive that holds `path`, or nothing.
std::optional<std::string> writable_folder_holding(const Pc& machine, const std::string& path) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    DosDrive* drive = machine.dos.drive(letter);
    const auto place = drive ? drive->host_place({}) : std::nullopt;
    if (!place || place->read_only || place->path.empty() || !place->image.empty()) continue;
    const std::string& folder = place->path;
    if (path == folder || path.starts_with(folder == "/" ? folder : folder + "/")) return folder;
  }
  return std::nullopt;
}

// A folder of copies inside a tree that a repair may rewrite is safe only
// with its tag: a later run with -r over that tree would take the copies for
// files to repair. A folder the program made, or found empty, takes the tag.
void check_backup_folder(const Pc& machine, const BackupFolder& backup) {
  if (!backup.tagged_or_empty()) {
    if (const auto folder = writable_folder_holding(machine, backup.real_path())) {
      setup_failed("--backup " + backup.real_path() + ": the folder lies inside " + *folder +
                   ", which is scanned and may be repaired, and it holds files but no " + std::string(BACKUP_TAG_NAME) +
                   ": give a folder outside it, or an empty one");
    }
  }
  std::string error;
  if (!backup.tag(error)) setup_failed(error);
}

[[noreturn]] void run_dos_program(std::vector<std::string> dos_words) {
  std::vector<std::string> words{PROGRAM_PATH};
  words.insert(words.end(), dos_words.begin(), dos_words.end());
  std::vector<const char*> pointers;
  for (const auto& word : words) pointers.push_back(word.c_str());
  pointers.push_back(nullptr);
  program_main(static_cast<int>(words.size()), pointers.data());
}

// Everything one run needs, in the order it must be built and taken down.
struct HostRun {
  const HostOptions& options;
  ScriptKeys script;
  std::unique_ptr<ScreenLog> log;
  std::unique_ptr<HostTerminal> terminal;
  std::unique_ptr<KeyChain> chain;
  std::shared_ptr<ProtectedPlaces> protected_places = std::make_shared<ProtectedPlaces>();
  std::unique_ptr<HostPrinter> printer;
  std::unique_ptr<HostReportFile> report;
  std::unique_ptr<JsonLines> json;
  std::unique_ptr<BatchLines> lines;
  std::unique_ptr<ProgressLine> progress;
  std::unique_ptr<BackupFolder> backup;
  std::unique_ptr<PathList> list;
  Exclusions exclusions{options.excludes};
  LoadedEngines engines;

  explicit HostRun(const HostOptions& o)
      : options(o),
        script(script_keys(o), o.batch ? ScriptKeys::WhenExhausted::escape_forever : ScriptKeys::WhenExhausted::exit) {}

  // Signature engines are loaded first: rules that do not compile or a
  // database that does not load end the run before anything is opened. A
  // person waiting at a terminal is told when that may take a while.
  std::string open() {
    std::string error = load_engines(options, !options.headless && isatty(STDERR_FILENO), engines);
    if (!error.empty()) return error;
    if (options.screen_log && !(log = ScreenLog::open(*options.screen_log, error))) return error;
    if (!options.headless) {
      terminal = HostTerminal::open(error, !no_colour_asked());
      if (!terminal) return error;
      chain = std::make_unique<KeyChain>(script, *terminal);
    }
    const bool screen_on_standard_output = terminal && isatty(STDOUT_FILENO);
    printer = make_host_printer(options.printer, screen_on_standard_output, protected_places);
    report = std::make_unique<HostReportFile>(report_file_path(options.report), options.report_append,
                                              options.report.has_value(), protected_places,
                                              screen_on_standard_output);
    if (options.json && !(json = JsonLines::open(*options.json, screen_on_standard_output, error))) return error;
    if (options.headless && !options.quiet && !standard_output_taken()) {
      lines = std::make_unique<BatchLines>(STDOUT_FILENO);
    }
    progress = open_progress();
    if (options.backup && !(backup = BackupFolder::open(*options.backup, error))) return error;
    if (options.files_from && !(list = PathList::open(*options.files_from, options.null_separated, error))) {
      return error;
    }
    return {};
  }

  KeySource& keys() { return chain ? static_cast<KeySource&>(*chain) : script; }

  // Where a run without a screen stands, on standard error: under --batch a
  // line kept up to date on a terminal that can erase a line; with
  // --progress, plain lines into anything else.
  std::unique_ptr<ProgressLine> open_progress() const {
    const char* term = std::getenv("TERM");
    const bool live = isatty(STDERR_FILENO) && !(term && std::string_view(term) == "dumb");
    if (!options.progress && !(options.batch && !options.quiet && live)) return nullptr;
    return std::make_unique<ProgressLine>(STDERR_FILENO, live ? ProgressLine::Form::live : ProgressLine::Form::lines);
  }

  // Standard output is the terminal the progress line is drawn on.
  bool output_beside_progress() const {
    return progress && progress->live() && isatty(STDOUT_FILENO);
  }

  // Standard output carries one thing: the JSON records, the printer's or
  // the report file's output when one of them is given "-", else the batch
  // lines.
  bool standard_output_taken() const {
    const auto standard = [](const std::optional<std::string>& target) { return target && *target == "-"; };
    return standard(options.json) || standard(options.printer) || standard(options.report);
  }

  // The program that read an output of the run (through a pipe, as `| head`
  // does) has gone: no one is left to tell what the run finds, so it ends
  // where it next looks at the keyboard, between two files or at a prompt,
  // with status 2 and the output's line.
  bool reader_gone() const {
    return printer->reader_gone() || report->reader_gone() || (json && json->reader_gone()) ||
           (lines && lines->reader_gone()) || (log && log->reader_gone());
  }

  void watch(Pc& machine) {
    machine.keyboard.on_wait = [this, &machine] {
      if (reader_gone()) dos_exit(2);
      if (terminal) terminal->show(machine.video);
      if (log) log->record(machine.video);
    };
    machine.keyboard.on_poll = [this, &machine] {
      if (reader_gone()) dos_exit(2);
      if (terminal) terminal->show_if_due(machine.video);
    };
    machine.keyboard.on_held = [this, &machine] {
      if (log) log->record_held(machine.video);
    };
  }

  // The turns over the paths of --files-from. The first path is the first
  // turn's unless the command line names paths of its own; every turn gets
  // the command line's switches.
  std::unique_ptr<ListedTurns> listed_turns(Pc& machine, std::vector<std::string>& words, RunFindings& found) {
    std::vector<std::string> switches;
    bool paths_named = false;
    for (const auto& word : words) {
      if (word.starts_with('-') || word.starts_with('/')) {
        switches.push_back(word);
      } else {
        paths_named = true;
      }
    }
    auto turns = std::make_unique<ListedTurns>(machine, *list, script, switches, found, exclusions);
    machine.host.on_prompt = [&turns = *turns](bool asks_go_on) { turns.prompt(asks_go_on); };
    if (paths_named) return turns;
    std::string first;
    if (!turns->next_word(first)) {
      words.clear();
    } else {
      words.insert(words.begin(), first);
    }
    return turns;
  }

  // NO_COLOR draws the screen as --mono does; a run that draws nothing keeps
  // the colour display, so its screen log is the same wherever it runs.
  bool mono() const { return options.mono || (terminal && no_colour_asked()); }

  int run() {
    const bool beside = output_beside_progress();
    std::optional<PrinterBesideProgress> printer_beside;
    std::optional<ReportBesideProgress> report_beside;
    if (beside) {
      printer_beside.emplace(*printer, *progress);
      report_beside.emplace(*report, *progress);
    }
    Pc machine(keys(), printer_beside ? static_cast<Printer&>(*printer_beside) : *printer, mono() ? 7 : 3);
    machine.keyboard.interactive = terminal && !options.keys && !options.keys_file;
    machine.keyboard.stop_status = stop_signal_status;
    machine.report_file = report_beside ? static_cast<ReportFile*>(&*report_beside) : report.get();
    machine.host.set_original_keeper(backup.get());
    machine.disk.set_original_keeper(backup.get());
    machine.dos.set_replacements_keep_dates(options.keep_dates);
    exclusions.apply_to(machine);
    for (auto& engine : engines.engines) machine.host.add_engine(std::move(engine));
    const bool json_out = options.json && *options.json == "-";
    RunFindings found(machine, {json.get(), lines.get(), options.headless, options.list, progress.get(), beside, json_out});
    found.set_engines(engines.described);
    std::optional<RunProgress> watcher;
    if (progress) {
      watcher.emplace(machine.host, *progress, [&found] { return found.finds(); });
      machine.host.set_progress_watcher(&*watcher);
    }
    set_pc(&machine);
    auto state = std::make_unique<ProgramState>();
    state->findings.value.listener = &found;
    bool prepared = false;
    std::string missing_home;
    std::string message;
    std::vector<std::string> notes;
    std::unique_ptr<ListedTurns> turns;
    int status = run_program(
        [&] {
          if (terminal) terminal->wait_until_it_fits();
          std::vector<std::string> words = options.dos_words;
          missing_home = prepare_machine(machine, options, words, notes);
          protect_read_only_places(machine, *protected_places);
          if (backup) check_backup_folder(machine, *backup);
          prepared = true;
          if (list) turns = listed_turns(machine, words, found);
          found.start(options, words);
          watch(machine);
          // A list without a path leaves nothing to scan.
          if (list && words.empty()) dos_exit(0);
          run_dos_program(std::move(words));
        },
        message);
    if (watcher) watcher->finish();  // before anything else is told
    state.reset();  // DOS closes the files of a program that has ended
    set_pc(nullptr);
    terminal.reset();  // the terminal is itself again before anything is told
    report->release();
    notes.insert(notes.end(), machine.notes.begin(), machine.notes.end());
    for (const auto& note : notes) std::fprintf(stderr, "retroscan: %s\n", note.c_str());
    if (status == 1 && !missing_home.empty()) {
      message += "; there is no data folder " + missing_home + " (give one with --home)";
    }
    if (!message.empty()) std::fprintf(stderr, "retroscan: %s\n", message.c_str());
    std::vector<std::string> problems;
    std::string error;
    if (prepared && options.memory_out && !write_memory(machine, *options.memory_out, error)) {
      problems.push_back(error);
    }
    if (list && !list->failure().empty()) problems.push_back(list->failure());
    if (auto failure = printer->finish(); !failure.empty()) problems.push_back(failure);
    if (!report->open_failure().empty()) problems.push_back(report->open_failure());
    if (!report->failure().empty()) problems.push_back(report->failure());
    if (log && !log->failure().empty()) problems.push_back(log->failure());
    if (status == 0 && (!problems.empty() || found.error_told())) status = 2;
    if (status == 0 && options.found_status) {
      if (found.virus_found()) {
        status = FOUND_STATUS;
      } else if (found.anything_left_out()) {
        status = LEFT_OUT_STATUS;
      }
    }
    if (prepared) found.end(status);
    if (json) {
      if (auto failure = json->finish(); !failure.empty()) problems.push_back(failure);
    }
    if (lines && !lines->failure().empty()) problems.push_back(lines->failure());
    for (const auto& line : problems) report_error(line);
    if ((status == 0 || status == FOUND_STATUS || status == LEFT_OUT_STATUS) && !problems.empty()) status = 2;
    return status;
  }
};

int run_host(const std::vector<std::string>& arguments) {
  // A reader of standard output or of a pipe that goes away makes the write
  // fail (EPIPE) instead of killing the run unseen; the run then ends itself.
  std::signal(SIGPIPE, SIG_IGN);
  const HostOptionsResult parsed = parse_host_options(arguments);
  if (!parsed.error.empty()) return report_error(parsed.error);
  if (parsed.options.help) {
    std::fputs(HOST_HELP, stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::fputs(host_version_line().c_str(), stdout);
    return 0;
  }
  HostRun run(parsed.options);
  if (const std::string error = run.open(); !error.empty()) return report_error(error);
  return run.run();
}

}  // namespace

int host_main(const std::vector<std::string>& arguments) {
  heap_keep_freed();
  install_stop_signals();
  const int status = run_host(arguments);
  end_by_stop_signal();
  return status;
}

}  // namespace rs
