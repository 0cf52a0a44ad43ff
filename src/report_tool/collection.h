#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "report_tool/records.h"
#include "report_tool/row_spool.h"
#include "report_tool/table_rows.h"

namespace rs::report_tool {

struct Totals : RecordCounts {
  uint64_t records = 0;
  uint64_t not_understood = 0;
  uint64_t runs = 0;
  uint64_t containers = 0;
  std::map<std::string, uint64_t> viruses;   // by the name the page shows
  std::map<std::string, uint64_t> reasons;   // things not examined, by reason
  std::map<std::string, uint64_t> actions;   // what became of the finds, by result
  std::map<std::string, uint64_t> statuses;  // the runs by how they ended: "0", "3" ... "no end record"
};

// Everything the outputs need, gathered record by record: the totals in
// memory, the rows of the tables on disk, so that what a collection of any
// size keeps in memory is its totals and the run being read. The rows are
// read back in the order they were gathered; the runs' in the order they
// were read, the finds' and others' run by run.
class Collection {
 public:
  Collection();

  // A record of the input named `source` ("a.jsonl:12").
  void add(const Record& record, std::string_view source);
  // A line that was no record: counted, with the first few named by the caller.
  void add_not_understood() {
    ++totals_.records;
    ++totals_.not_understood;
  }
  // The inputs are over: the run still open is closed.
  void finish();
  // Whether every row went to disk; why not, as one line.
  std::string problem() const;

  const Totals& totals() const { return totals_; }
  uint64_t run_count() const { return runs_.rows(); }
  uint64_t find_count() const { return finds_.rows(); }
  uint64_t not_examined_count() const { return not_examined_.rows(); }
  uint64_t container_count() const { return containers_.rows(); }

  // Each row, in order; false when the rows could not be read back.
  bool each_run(const std::function<void(const RunRow&)>& take) const;
  bool each_find(const std::function<void(const FindRow&)>& take) const;
  bool each_not_examined(const std::function<void(const NotExaminedRow&)>& take) const;
  bool each_container(const std::function<void(const ContainerRow&)>& take) const;
  // The finds' rows to read one at a time (read_row), beside the runs'.
  RowSpool::Reader find_rows() const { return RowSpool::Reader(finds_); }

 private:
  // What a container of a run that gives no container records has had told
  // of it so far, and what names it.
  struct GatheredContainer {
    ContainerRow row;
    uint64_t listed = 0;             // files examined, from the run's listing
    uint64_t not_examined_files = 0;
    uint64_t summary_seen = 0;       // a mounted drive's files, from its summaries
    uint64_t summary_examined = 0;
    bool summarised = false;
  };

  void take(const StartRecord& start, std::string_view source);
  void take(const FindRecord& find, std::string_view source);
  void take(const NotExaminedRecord& record, std::string_view source);
  void take(const ContainerRecord& record, std::string_view source);
  void take(const SummaryRecord& summary, std::string_view source);
  void take(const EndRecord& end, std::string_view source);
  void take(const FileRecord& file, std::string_view source);

  // The run a record belongs to: the open one, or a run of its own for a
  // record that no start record opened.
  RunRow& current_run(std::string_view source);
  void close_run();
  PlaceRow place_row(const Place& place) const;
  // The containers a place lies in, outermost first, as they are gathered;
  // with `is_container` the place names a container itself, which comes
  // last. Those the last place lay in and this one does not are done with
  // (the records of a run come in the order of the walk).
  std::vector<GatheredContainer*> containers_of(const Place& place, bool is_container);
  GatheredContainer& mounted(const std::string& image, int32_t partition);
  void put_gathered(const GatheredContainer& gathered, RowSpool& into) const;
  void put_nested(size_t keep);

  RowSpool runs_;
  RowSpool finds_;
  RowSpool not_examined_;
  RowSpool containers_;
  RowSpool gathered_;  // the run's containers gathered so far, kept if it gives no records of its own
  RowSpool::Writer row_;
  RunRow run_;
  bool run_open_ = false;
  std::vector<GatheredContainer> nested_;   // the containers the last place lay in
  std::vector<GatheredContainer> mounted_;  // the run's drives over images
  Totals totals_;
};

// The name of a find as tables and charts show it: the virus, with the
// engine that found it when that is not the scanner's own table.
std::string find_name(const FindRow& find);

}  // namespace rs::report_tool
