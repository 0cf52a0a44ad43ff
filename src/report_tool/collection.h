#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report_tool/records.h"
#include "report_tool/text_pool.h"

namespace rs::report_tool {

using TextId = TextPool::Id;

// One run of the scanner: from its start record to its end record.
struct RunRow {
  std::string source;  // "out/a.jsonl:1", where its first record stands
  bool has_start = false;
  std::string started;
  std::string version;
  std::vector<std::string> dos_words;
  std::vector<DriveEntry> drives;
  std::string memory_file;  // the dump scanned, empty for the clean layout
  bool ended = false;  // its end record was read
  std::optional<int> status;
  bool lists_files = false;   // it gave a record for each file examined
  uint64_t directories = 0;
  uint64_t files = 0;
  uint64_t files_seen = 0;
  uint64_t infected_files = 0;
  uint64_t boot_sectors = 0;
  uint64_t resident = 0;
  uint64_t not_examined = 0;

  const DriveEntry* drive(std::string_view letter) const;
};

// The exit status of a run, "no end record" when the process was ended
// before it could write one.
std::string status_text(const RunRow& run);

// Where a find or a thing not examined lies, as table rows keep it.
struct PlaceRow {
  TextId host_path = 0;  // a file of a host folder, or the outermost container's
  TextId image = 0;      // a mounted drive's image
  int32_t partition = -1;
  uint64_t offset = 0;
  // The path below the outermost container or the image's root: a DOS
  // path, or the members' own names separated by NAME_SEPARATOR.
  TextId below = 0;
  TextId dos_path = 0;
  bool names_given = false;
};

// Between the own names of a place's containers and member in `below`.
constexpr char NAME_SEPARATOR = '\x1f';

// `below` as tables show it: the names joined with "/".
std::string below_text(std::string_view below);

struct FindRow {
  uint32_t run = 0;
  FindKind kind = FindKind::file;
  PlaceRow place;
  TextId virus = 0;
  TextId engine = 0;
  TextId rule_namespace = 0;
  int32_t row = -1;
  TextId action = 0;
  TextId reason = 0;
  TextId backup = 0;
  TextId drive = 0;
  TextId bios_drive = 0;
  TextId sector = 0;
  std::optional<uint64_t> byte_offset;  // of a boot sector in its image or partition
  TextId partition_folder = 0;          // "PART2": the partition of an image met in the walk
  TextId segment = 0;
};

struct NotExaminedRow {
  uint32_t run = 0;
  TextId what = 0;
  TextId reason = 0;
  TextId drive = 0;
  PlaceRow place;
};

// An archive or disk image the records name, in one run. Counts cover
// everything below it, nested containers too.
struct ContainerRow {
  uint32_t run = 0;
  TextId host_file = 0;  // the host file of the outermost container, or a mounted drive's image
  bool mounted = false;
  int32_t partition = -1;
  TextId below = 0;  // a nested container's path below the host file
  uint64_t listed = 0;           // files examined, from the run's listing
  uint64_t summary_seen = 0;     // a mounted drive's files, from its summaries
  uint64_t summary_examined = 0;
  bool summarised = false;
  uint64_t infected = 0;
  uint64_t boot_sectors = 0;
  uint64_t not_examined_files = 0;
  std::map<std::string, uint64_t> not_examined;  // by reason
};

struct Totals {
  uint64_t records = 0;
  uint64_t not_understood = 0;
  uint64_t directories = 0;
  uint64_t files = 0;
  uint64_t files_seen = 0;
  uint64_t infected_files = 0;
  uint64_t boot_sectors = 0;
  uint64_t resident = 0;
  uint64_t not_examined = 0;
  std::map<std::string, uint64_t> viruses;       // by the name the page shows
  std::map<std::string, uint64_t> reasons;       // things not examined, by reason
  std::map<std::string, uint64_t> actions;       // what became of the finds, by result
};

// Everything the outputs need, gathered record by record: the runs, the
// finds, the things not examined and the containers, with the totals. What
// a record says beyond that is not kept.
class Collection {
 public:
  // A record of the input named `source` ("a.jsonl:12").
  void add(const Record& record, std::string_view source);
  // A line that was no record: counted, with the first few named by the caller.
  void add_not_understood() {
    ++totals_.records;
    ++totals_.not_understood;
  }

  const std::vector<RunRow>& runs() const { return runs_; }
  const std::vector<FindRow>& finds() const { return finds_; }
  const std::vector<NotExaminedRow>& not_examined() const { return not_examined_; }
  const std::vector<ContainerRow>& containers() const { return containers_; }
  const Totals& totals() const { return totals_; }
  std::string_view text(TextId id) const { return texts_[id]; }

  // The name of a find as tables and charts show it: the virus, with the
  // engine that found it when that is not the scanner's own table.
  std::string find_name(const FindRow& find) const;
  // The runs by how they ended: "0", "3", ... and "no end record".
  std::map<std::string, uint64_t> run_statuses() const;

 private:
  void take(const StartRecord& start, std::string_view source);
  void take(const FindRecord& find, std::string_view source);
  void take(const NotExaminedRecord& record, std::string_view source);
  void take(const SummaryRecord& summary, std::string_view source);
  void take(const EndRecord& end, std::string_view source);
  void take(const FileRecord& file, std::string_view source);

  // The run a record belongs to: the open one, or a run of its own for a
  // record that no start record opened.
  RunRow& current_run(std::string_view source);
  PlaceRow place_row(const Place& place);
  // The containers a place lies in, outermost first; with `is_container`
  // the place names a container itself, which comes last.
  // As indices: making a row may move the others.
  std::vector<size_t> containers_of(const Place& place, bool is_container);
  size_t container(TextId host_file, bool mounted, int32_t partition, std::string_view below);

  TextPool texts_;
  std::vector<RunRow> runs_;
  bool run_open_ = false;
  std::vector<FindRow> finds_;
  std::vector<NotExaminedRow> not_examined_;
  std::vector<ContainerRow> containers_;
  std::unordered_map<std::string, size_t> container_index_;
  Totals totals_;
};

}  // namespace rs::report_tool
