#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/findings.h"

namespace rs {

class JsonLines;
class Pc;
struct HostOptions;

// What the run found, counted for the exit status and, with --json, written
// as JSON Lines (docs/json.md): a start record, one record per find and per
// thing not examined as it happens, a summary per turn and an end record.
class RunFindings : public Findings {
 public:
  // output: where the records go, or nullptr to count only.
  RunFindings(const Pc& machine, JsonLines* output);

  // The signature engines beside the tables, as the start record lists them.
  void set_engines(const nlohmann::ordered_json& described) { engines_ = described; }
  // The machine as the run starts on it: version, time, drives, memory.
  void start(const HostOptions& options, const std::vector<std::string>& dos_words);
  // The run is over with this status.
  void end(int status);
  // Any virus in a file, a boot sector or memory.
  bool virus_found() const { return infected_files_ + boot_sectors_ + resident_ + engine_finds_ > 0; }

  void turn_started(char drive) override;
  void file_infected(const FileVerdict& verdict) override;
  void not_examined(Examined what, std::string_view path, NotExamined why) override;
  void boot_infected(const BootFind& find) override;
  void resident_found(const ResidentVirus& find) override;
  void turn_summary(const TurnSummary& summary) override;
  void engine_found(const EngineSubject& subject, const EngineMatch& match) override;
  void engine_not_examined(const EngineSubject& subject, const EngineMiss& miss) override;

 private:
  struct TurnCounts {
    int not_examined = 0;
    int repaired = 0;
    int not_repaired = 0;
    int not_written = 0;
  };

  void emit(const nlohmann::ordered_json& record);
  nlohmann::ordered_json place(std::string_view dos_path) const;
  nlohmann::ordered_json repair_record(const RepairOutcome& outcome);
  nlohmann::ordered_json engine_subject_record(const EngineSubject& subject) const;

  const Pc& machine_;
  JsonLines* output_;
  TurnCounts turn_;
  int infected_files_ = 0;
  int boot_sectors_ = 0;
  int resident_ = 0;
  int engine_finds_ = 0;
  nlohmann::ordered_json engines_ = nlohmann::ordered_json::array();
  bool backups_ = false;  // the run keeps copies of originals (--backup)
};

}  // namespace rs
