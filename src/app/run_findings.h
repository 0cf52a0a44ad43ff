#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/findings.h"
#include "platform/dos_types.h"

namespace rs {

class BatchLines;
class JsonLines;
class Pc;
class ProgressLine;
class SectorDisk;
struct HostOptions;

// Where the run tells what it finds, beside the screen.
struct RunOutputs {
  JsonLines* json = nullptr;     // --json
  BatchLines* lines = nullptr;   // the batch lines on standard output
  // Nobody sees the screen: each error window is also a line on standard
  // error, and makes the run end with status 2.
  bool tell_errors = false;
  // A record for every file examined, with its digests (--list).
  bool list_files = false;
  // The progress line on standard error: the run's lines for standard error
  // go out around it, and so do those for standard output when that is the
  // terminal it is drawn on (`beside_output`).
  ProgressLine* progress = nullptr;
  bool beside_output = false;
  bool json_on_standard_output = false;
};

// What the run found, counted for the exit status and told as it happens:
// with --json as JSON Lines (docs/json.md: a start record, one record per
// find and per thing not examined, a summary per turn and an end record),
// in a batch run as lines on standard output.
class RunFindings : public Findings {
 public:
  RunFindings(const Pc& machine, RunOutputs outputs);

  // The signature engines beside the tables, as the start record lists them.
  void set_engines(const nlohmann::ordered_json& described) { engines_ = described; }
  // The machine as the run starts on it: version, time, drives, memory.
  void start(const HostOptions& options, const std::vector<std::string>& dos_words);
  // The run is over with this status.
  void end(int status);
  // The viruses found so far: in files, boot sectors, memory, by other engines.
  uint64_t finds() const { return static_cast<uint64_t>(infected_files_ + boot_sectors_ + resident_ + engine_finds_); }
  // Any virus in a file, a boot sector or memory.
  bool virus_found() const { return finds() > 0; }
  // Anything the run was to look at and did not examine.
  bool anything_left_out() const { return not_examined_ > 0; }
  // An error window was told on standard error.
  bool error_told() const { return errors_told_ > 0; }

  void turn_started(char drive) override;
  bool wants_examined_files() const override { return outputs_.list_files; }
  void file_examined(const ExaminedFile& file) override;
  void file_infected(const FileVerdict& verdict) override;
  void not_examined(Examined what, std::string_view path, NotExamined why) override;
  void boot_infected(const BootFind& find) override;
  void boot_restore(MessageName result) override;
  void resident_found(const ResidentVirus& find) override;
  void turn_summary(const TurnSummary& summary) override;
  void engine_found(const EngineSubject& subject, const EngineMatch& match) override;
  void engine_not_examined(const EngineSubject& subject, const EngineMiss& miss) override;
  void error_shown(std::string_view text) override;
  void container_entered(std::string_view path) override;
  void container_left(const ContainerLeft& left) override;
  // A host path of --files-from that could not be mounted: not examined,
  // told on standard error, and the run ends with status 2.
  void listed_path_refused(const std::string& path, const std::string& why);

 private:
  struct TurnCounts {
    int not_examined = 0;
    int repaired = 0;
    int not_repaired = 0;
    int not_written = 0;
  };

  // What lies in a container the walk is in, counted as it is told.
  struct ContainerCounts {
    std::string path;  // its DOS path as the walk built it
    int infected = 0;
    int boot_sectors = 0;
    int engine_finds = 0;
    std::map<NotExamined, int> not_examined;
  };

  // A DOS path with where it lies on the host.
  struct Place {
    std::string dos_path;  // full, with its drive letter
    std::optional<HostPlace> host;
  };

  // A record and its batch line, told now.
  void tell(const nlohmann::ordered_json& record, std::vector<std::string> fields);
  void emit(const nlohmann::ordered_json& record);
  void write_line(const std::vector<std::string>& fields);
  // A line on standard error, told now.
  void tell_error(const std::string& text);
  // The drive's boot-sector find waits for what its restore did; anything
  // else told first tells it as it is.
  void release_boot();
  void line(std::vector<std::string> fields, const std::vector<std::string>& where);
  Place place_of(std::string_view dos_path) const;
  nlohmann::ordered_json place_record(const Place& place) const;
  std::vector<std::string> line_place(const Place& place) const;
  nlohmann::ordered_json repair_record(const RepairOutcome& outcome);
  nlohmann::ordered_json engine_subject_record(const EngineSubject& subject) const;
  std::vector<std::string> engine_line_place(const EngineSubject& subject) const;
  std::optional<uint64_t> drive_sector_offset(const BootFind& find, const SectorDisk* disk) const;
  // The container that counts what is told now, none outside every
  // container: the innermost one, but for a container's own record of what
  // was not examined, which counts for the one it lies in.
  ContainerCounts* counts_for(std::string_view path, Examined what);

  const Pc& machine_;
  RunOutputs outputs_;
  TurnCounts turn_;
  int infected_files_ = 0;
  int boot_sectors_ = 0;
  int resident_ = 0;
  int engine_finds_ = 0;
  nlohmann::ordered_json engines_ = nlohmann::ordered_json::array();
  int not_examined_ = 0;
  int errors_told_ = 0;
  // The error window about to be shown only says why a folder is left out,
  // as its not_examined record does: no mistake of the user's.
  bool folder_left_out_told_ = false;
  struct HeldBoot {
    nlohmann::ordered_json record;
    std::vector<std::string> fields;
  };
  std::optional<HeldBoot> held_boot_;
  uint64_t files_ = 0;  // examined in every turn, as the summaries count them
  bool backups_ = false;  // the run keeps copies of originals (--backup)
  std::string memory_file_;  // the memory dump, for the place of a resident virus
  std::vector<ContainerCounts> containers_;  // the containers the walk is in, the outermost first
};

}  // namespace rs
