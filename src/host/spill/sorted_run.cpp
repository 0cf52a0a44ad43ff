#include "host/spill/sorted_run.h"

#include <algorithm>

namespace rs {

namespace {

void put_length(std::vector<uint8_t>& out, size_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<uint8_t>(n | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<uint8_t>(n));
}

bool take_length(std::span<const uint8_t> bytes, size_t& at, size_t& n) {
  n = 0;
  for (int shift = 0; shift < 64 && at < bytes.size(); shift += 7) {
    const uint8_t b = bytes[at++];
    n |= static_cast<size_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// The record at `at` of a block, `at` moved past it; false at the block's
// end (or where it does not hold a whole record).
bool take_record(std::span<const uint8_t> block, size_t& at, std::string_view& key, std::string_view& value) {
  size_t key_size = 0;
  size_t value_size = 0;
  if (!take_length(block, at, key_size) || key_size > block.size() - at) return false;
  key = {reinterpret_cast<const char*>(block.data() + at), key_size};
  at += key_size;
  if (!take_length(block, at, value_size) || value_size > block.size() - at) return false;
  value = {reinterpret_cast<const char*>(block.data() + at), value_size};
  at += value_size;
  return true;
}

// Every this many records a block notes where one begins, so that a lookup
// searches the notes and then reads at most this many records.
constexpr size_t RESTART_EVERY = 16;

uint32_t u32_at(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A block's records, then where every RESTART_EVERY-th of them begins, then
// how many such places there are.
struct BlockParts {
  std::span<const uint8_t> records;
  std::span<const uint8_t> restarts;
  size_t count = 0;
};

bool block_parts(std::span<const uint8_t> block, BlockParts& parts) {
  if (block.size() < 4) return false;
  parts.count = u32_at(block, block.size() - 4);
  if (parts.count > (block.size() - 4) / 4) return false;
  const size_t records_end = block.size() - 4 - 4 * parts.count;
  parts.records = block.first(records_end);
  parts.restarts = block.subspan(records_end, 4 * parts.count);
  return true;
}

}  // namespace

std::string_view SortedRun::first_key(size_t block) const {
  const size_t start = block == 0 ? 0 : key_ends_[block - 1];
  return std::string_view(first_keys_).substr(start, key_ends_[block] - start);
}

size_t SortedRun::block_for(std::string_view key) const {
  size_t low = 0;
  size_t high = blocks();
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    (first_key(middle) <= key ? low : high) = middle;
  }
  return low;
}

bool SortedRun::read_block(size_t block, std::vector<uint8_t>& into) const {
  const uint64_t start = starts_[block];
  const uint64_t end = block + 1 < blocks() ? starts_[block + 1] : bytes_.size();
  into.resize(static_cast<size_t>(end - start));
  return bytes_.read(start, into);
}

bool SortedRun::get(std::string_view key, uint64_t hash, std::string& value) const {
  if (blocks() == 0 || !bloom_.may_hold(hash) || key < first_key(0)) return false;
  const size_t block = block_for(key);
  if (cached_block_ != block) {
    cached_block_ = SIZE_MAX;
    if (!read_block(block, cached_)) return false;
    cached_block_ = block;
  }
  BlockParts parts;
  if (!block_parts(cached_, parts) || parts.count == 0) return false;
  std::string_view found;
  std::string_view found_value;
  // The last noted record whose key is not above the one sought.
  size_t low = 0;
  size_t high = parts.count;
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    size_t at = u32_at(parts.restarts, 4 * middle);
    if (!take_record(parts.records, at, found, found_value)) return false;
    (found <= key ? low : high) = middle;
  }
  for (size_t at = u32_at(parts.restarts, 4 * low); take_record(parts.records, at, found, found_value);) {
    if (found == key) {
      value.assign(found_value);
      return true;
    }
    if (found > key) break;
  }
  return false;
}

RunWriter::RunWriter(size_t bloom_keys) : run_(new SortedRun) {
  if (bloom_keys > 0) run_->bloom_ = BloomFilter(bloom_keys);
}

void RunWriter::add(std::string_view key, std::string_view value) {
  if (block_.empty()) {
    run_->starts_.push_back(run_->bytes_.size());
    run_->first_keys_.append(key);
    run_->key_ends_.push_back(static_cast<uint32_t>(run_->first_keys_.size()));
  }
  if (in_block_++ % RESTART_EVERY == 0) restarts_.push_back(static_cast<uint32_t>(block_.size()));
  put_length(block_, key.size());
  block_.insert(block_.end(), key.begin(), key.end());
  put_length(block_, value.size());
  block_.insert(block_.end(), value.begin(), value.end());
  run_->bloom_.add(BloomFilter::hash(key));
  ++run_->records_;
  if (block_.size() >= RUN_BLOCK_BYTES) end_block();
}

void RunWriter::end_block() {
  for (const uint32_t at : restarts_) put_u32(block_, at);
  put_u32(block_, static_cast<uint32_t>(restarts_.size()));
  if (!run_->bytes_.append(block_)) failed_ = true;
  block_.clear();
  restarts_.clear();
  in_block_ = 0;
}

std::shared_ptr<const SortedRun> RunWriter::finish() {
  if (!block_.empty()) end_block();
  if (failed_) return nullptr;
  return std::move(run_);
}

RunCursor::RunCursor(std::shared_ptr<const SortedRun> run, std::string_view from) : run_(std::move(run)) {
  if (!run_ || run_->blocks() == 0) return;
  const size_t block = from <= run_->first_key(0) ? 0 : run_->block_for(from);
  if (!load(block)) return;
  while (valid_ && key_ < from) next();
}

bool RunCursor::load(size_t block) {
  block_ = block;
  at_ = 0;
  valid_ = false;
  if (block >= run_->blocks()) return false;
  BlockParts parts;
  if (!run_->read_block(block, bytes_) || !block_parts(bytes_, parts)) {
    failed_ = true;
    return false;
  }
  records_end_ = parts.records.size();
  valid_ = take_record(std::span<const uint8_t>(bytes_).first(records_end_), at_, key_, value_);
  return valid_;
}

void RunCursor::next() {
  if (!valid_) return;
  if (take_record(std::span<const uint8_t>(bytes_).first(records_end_), at_, key_, value_)) return;
  load(block_ + 1);
}

}  // namespace rs
