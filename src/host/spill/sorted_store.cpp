#include "host/spill/sorted_store.h"

#include <algorithm>

namespace rs {

namespace {

// What a record in memory costs beyond its bytes: the map's node and the
// two strings; a record waiting to be sorted, the two strings.
constexpr size_t RECORD_OVERHEAD = 128;
constexpr size_t APPENDED_OVERHEAD = 64;
// Runs of one tier merged at once into one of the next tier: each record is
// written once a tier, and a lookup reads at most this many runs a tier.
constexpr size_t RUNS_MERGED = 8;

}  // namespace

SortedStore::SortedStore(StoreUse use, size_t memory_limit)
    : use_(use), memory_limit_(memory_limit), memory_(std::make_shared<Memory>()) {}

void SortedStore::put(std::string_view key, std::string_view value) {
  if (use_ == StoreUse::in_order) {
    appended_.emplace_back(key, value);
    memory_bytes_ += key.size() + value.size() + APPENDED_OVERHEAD;
    if (memory_bytes_ > memory_limit_) write_out();
    return;
  }
  const auto found = memory_->find(key);
  if (found != memory_->end()) {
    memory_bytes_ = memory_bytes_ - found->second.size() + value.size();
    found->second.assign(value);
  } else {
    memory_->emplace(std::string(key), std::string(value));
    memory_bytes_ += key.size() + value.size() + RECORD_OVERHEAD;
  }
  if (memory_bytes_ > memory_limit_) write_out();
}

bool SortedStore::get(std::string_view key, std::string& value) const {
  if (!appended_.empty()) write_out();
  if (const auto found = memory_->find(key); found != memory_->end()) {
    value = found->second;
    return true;
  }
  if (runs_.empty()) return false;
  const uint64_t hash = BloomFilter::hash(key);
  for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
    if (run->run->get(key, hash, value)) return true;
  }
  return false;
}

bool SortedStore::contains(std::string_view key) const {
  std::string ignored;
  return get(key, ignored);
}

// Its runs become one, as a store no longer added to is only read.
void SortedStore::freeze() {
  if (!memory_->empty() || !appended_.empty()) write_out();
  if (runs_.size() > 1) merge_runs(0);
}

std::shared_ptr<const SortedRun> SortedStore::run_of_memory() const {
  RunWriter writer(use_ == StoreUse::lookups ? memory_->size() : 0);
  for (const auto& [key, value] : *memory_) writer.add(key, value);
  return writer.finish();
}

// Of a key put more than once, the last value.
std::shared_ptr<const SortedRun> SortedStore::run_of_appended() const {
  std::stable_sort(appended_.begin(), appended_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  RunWriter writer;
  for (size_t i = 0; i < appended_.size(); ++i) {
    if (i + 1 < appended_.size() && appended_[i + 1].first == appended_[i].first) continue;
    writer.add(appended_[i].first, appended_[i].second);
  }
  return writer.finish();
}

// Cursors still reading the records in memory keep them; the store starts
// afresh. Where the run cannot be written, the records stay in memory.
void SortedStore::write_out() const {
  auto run = use_ == StoreUse::in_order ? run_of_appended() : run_of_memory();
  if (!run) {
    memory_limit_ = memory_bytes_ * 2;
    return;
  }
  runs_.push_back({std::move(run), 0});
  memory_ = std::make_shared<Memory>();
  std::vector<std::pair<std::string, std::string>>().swap(appended_);
  memory_bytes_ = 0;
  for (;;) {
    const int tier = runs_.back().tier;
    size_t first = runs_.size();
    while (first > 0 && runs_[first - 1].tier == tier) --first;
    if (runs_.size() - first < RUNS_MERGED) break;
    merge_runs(first);
    if (runs_.back().tier == tier) break;
  }
}

// Where a run cannot be written or read, the runs stay as they are.
void SortedStore::merge_runs(size_t first) const {
  size_t records = 0;
  for (size_t i = first; i < runs_.size(); ++i) records += runs_[i].run->records();
  Cursor all;
  all.memory_ = std::make_shared<const Memory>();
  all.in_memory_ = all.memory_->end();
  for (size_t i = runs_.size(); i-- > first;) all.runs_.emplace_back(runs_[i].run, std::string_view{});
  all.settle();
  RunWriter writer(use_ == StoreUse::lookups ? records : 0);
  for (; all.valid(); all.next()) writer.add(all.key(), all.value());
  for (const auto& cursor : all.runs_) {
    if (cursor.failed()) return;
  }
  auto merged = writer.finish();
  if (!merged) return;
  const int tier = runs_.back().tier + 1;
  runs_.resize(first);
  runs_.push_back({std::move(merged), tier});
}

SortedStore::Cursor SortedStore::seek(std::string_view from) const {
  if (!appended_.empty()) write_out();
  Cursor cursor;
  cursor.memory_ = memory_;
  cursor.in_memory_ = memory_->lower_bound(from);
  for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) cursor.runs_.emplace_back(run->run, from);
  cursor.settle();
  return cursor;
}

std::string_view SortedStore::Cursor::key() const {
  return current_ == 0 ? std::string_view(in_memory_->first) : runs_[current_ - 1].key();
}

std::string_view SortedStore::Cursor::value() const {
  return current_ == 0 ? std::string_view(in_memory_->second) : runs_[current_ - 1].value();
}

// The current record is the lowest key of all sources; of a key several
// hold, the newest one's.
void SortedStore::Cursor::settle() {
  current_ = SIZE_MAX;
  std::string_view lowest;
  if (in_memory_ != memory_->end()) {
    current_ = 0;
    lowest = in_memory_->first;
  }
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (!runs_[i].valid()) continue;
    if (current_ == SIZE_MAX || runs_[i].key() < lowest) {
      current_ = i + 1;
      lowest = runs_[i].key();
    }
  }
}

// Every source at the current key steps past it, the current one last, as
// the key is its bytes.
void SortedStore::Cursor::next() {
  if (!valid()) return;
  const std::string_view passed = key();
  if (current_ != 0 && in_memory_ != memory_->end() && in_memory_->first == passed) ++in_memory_;
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (i + 1 != current_ && runs_[i].valid() && runs_[i].key() == passed) runs_[i].next();
  }
  if (current_ == 0) {
    ++in_memory_;
  } else {
    runs_[current_ - 1].next();
  }
  settle();
}

}  // namespace rs
