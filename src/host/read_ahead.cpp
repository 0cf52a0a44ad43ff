#include "host/read_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "host/read_ahead_backends.h"

namespace rs {

namespace {

constexpr uint16_t EXE_MARK = 0x5A4D;  // "MZ"
constexpr uint8_t NEAR_JUMP = 0xE9;
constexpr size_t EXE_HEADER_PARAGRAPHS = 8;
constexpr size_t EXE_IP = 0x14;
constexpr size_t EXE_CS = 0x16;

uint32_t word_at(std::span<const uint8_t> head, size_t at) {
  return at + 1 < head.size() ? static_cast<uint32_t>(head[at] | (head[at + 1] << 8)) : 0;
}

}  // namespace

bool read_from_ahead(const std::vector<ReadAheadBytes>& reads, uint64_t position, std::span<uint8_t> into,
                     size_t& count) {
  for (const auto& read : reads) {
    const uint64_t end = read.offset + read.count;
    if (position < read.offset || position > end) continue;
    const auto held = static_cast<size_t>(end - position);
    // A read that came back short met the file's end: nothing lies past it.
    const bool ended = read.count < read.asked;
    if (into.size() > held && !ended) continue;
    count = std::min(into.size(), held);
    std::copy_n(read.bytes.get() + (position - read.offset), count, into.begin());
    return true;
  }
  return false;
}

std::optional<uint64_t> likely_next_chunk(std::span<const uint8_t> head, uint64_t size) {
  uint64_t target = 0;
  if (word_at(head, 0) == EXE_MARK) {
    target = uint64_t{word_at(head, EXE_HEADER_PARAGRAPHS)} * 16 + uint64_t{word_at(head, EXE_CS)} * 16 +
             word_at(head, EXE_IP);
  } else if (!head.empty() && head[0] == NEAR_JUMP) {
    target = (3 + word_at(head, 1)) & 0xFFFF;
  } else {
    return std::nullopt;
  }
  if (target < ReadAhead::CHUNK || target >= size) return std::nullopt;
  return target / ReadAhead::CHUNK * ReadAhead::CHUNK;
}

ReadAheadMode read_ahead_mode_from_environment() {
  const char* named = std::getenv("RETROSCAN_READ_AHEAD");
  const std::string_view mode = named ? named : "";
  if (mode == "off") return ReadAheadMode::off;
  if (mode == "threads") return ReadAheadMode::threads;
  return ReadAheadMode::ring;
}

std::unique_ptr<ReadAhead> ReadAhead::make(ReadAheadMode mode) {
  if (mode == ReadAheadMode::off) return nullptr;
  if (mode == ReadAheadMode::ring) {
    if (auto ring = make_ring_read_ahead()) return ring;
  }
  return make_thread_read_ahead();
}

void ReadAhead::start(std::shared_ptr<const UniqueFd> folder, std::shared_ptr<const std::vector<std::string>> names,
                      std::vector<FileToRead> order) {
  stop();
  folder_ = std::move(folder);
  names_ = std::move(names);
  order_ = std::move(order);
  judged_ = in_memory_ = 0;
  reading_on_ = true;
  fill();
}

void ReadAhead::more(std::shared_ptr<const std::vector<std::string>> names, std::vector<FileToRead> order) {
  collect();
  for (auto& slot : slots_) {
    if (slot.state == SlotState::reading || slot.state == SlotState::done) let_go(slot);
  }
  names_ = std::move(names);
  order_ = std::move(order);
  next_taken_ = next_begun_ = 0;
  fill();
}

std::optional<ReadAheadFile> ReadAhead::take(size_t position) {
  collect();
  if (position < next_taken_ || position >= order_.size()) return std::nullopt;
  Slot* wanted = nullptr;
  for (auto& slot : slots_) {
    if (slot.state != SlotState::reading && slot.state != SlotState::done) continue;
    if (slot.position < position) let_go(slot);
    if (slot.position == position) wanted = &slot;
  }
  next_taken_ = position + 1;
  next_begun_ = std::max(next_begun_, next_taken_);
  if (!wanted) {
    fill();
    return std::nullopt;
  }
  if (wanted->state == SlotState::reading) {
    counts_.waits += 1;
    wait_for(*wanted);
  }
  std::optional<ReadAheadFile> file;
  if (wanted->fd >= 0 && wanted->got[0] >= 0) {
    file.emplace();
    file->fd = UniqueFd(std::exchange(wanted->fd, -1));
    for (size_t i = 0; i < READS_PER_FILE; ++i) {
      if (wanted->got[i] < 0) continue;
      auto& read = wanted->reads[i];
      read.count = static_cast<size_t>(wanted->got[i]);
      file->reads.push_back(std::move(read));
    }
    counts_.taken += 1;
  }
  free_slot(*wanted);
  fill();
  return file;
}

void ReadAhead::stop() {
  collect();
  for (auto& slot : slots_) {
    if (slot.state == SlotState::reading || slot.state == SlotState::done) let_go(slot);
  }
  order_.clear();
  names_.reset();
  folder_.reset();
  next_taken_ = next_begun_ = 0;
}

void ReadAhead::finished(Slot& slot) {
  if (slot.state == SlotState::let_go) {
    free_slot(slot);
    return;
  }
  slot.state = SlotState::done;
  judge(slot, slot.from_memory);
  count_held();
}

// A file passed over before it was read tells nothing: it counts as one that
// was not in memory.
void ReadAhead::judge(const Slot& slot, bool from_memory) {
  if (slot.position >= JUDGED) return;
  judged_ += 1;
  in_memory_ += from_memory ? 1 : 0;
  if (judged_ == std::min(JUDGED, order_.size()) && in_memory_ == judged_) {
    reading_on_ = false;
    counts_.folders_in_memory += 1;
  }
}

void ReadAhead::drain() {
  for (auto& slot : slots_) {
    if (slot.state == SlotState::reading || slot.state == SlotState::let_go) wait_for(slot);
  }
  for (auto& slot : slots_) {
    if (slot.state != SlotState::free) free_slot(slot);
  }
}

void ReadAhead::let_go(Slot& slot) {
  counts_.let_go += 1;
  if (slot.state == SlotState::reading) {
    judge(slot, false);
    slot.state = SlotState::let_go;
    return;
  }
  free_slot(slot);
}

void ReadAhead::free_slot(Slot& slot) {
  if (slot.fd >= 0) ::close(slot.fd);
  slot = Slot{};
}

// Files are handed to the backend some at a time, so that whoever does the
// work is woken once for several of them.
void ReadAhead::fill() {
  const size_t free = static_cast<size_t>(std::count_if(
      slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.state == SlotState::free; }));
  const size_t waiting = order_.size() - next_begun_;
  if (!reading_on_ || waiting == 0 || (free < std::min(BATCH, waiting) && next_begun_ > 0)) return;
  // Until the first files tell whether the folder is in memory, no more are begun.
  const size_t judging = std::min(JUDGED, order_.size());
  const size_t limit = judged_ < judging ? std::min(next_taken_ + IN_FLIGHT, judging) : next_taken_ + IN_FLIGHT;
  for (auto& slot : slots_) {
    if (next_begun_ >= order_.size() || next_begun_ >= limit) break;
    if (slot.state != SlotState::free) continue;
    const FileToRead& file = order_[next_begun_];
    slot.state = SlotState::reading;
    slot.position = next_begun_++;
    slot.folder = folder_;
    slot.name = (*names_)[file.name];
    slot.size = file.size;
    slot.got.fill(-1);
    slot.reads[0] = ReadAheadBytes(0, CHUNK);
    begin(slot);
  }
  send();
  count_held();
}

void ReadAhead::count_held() {
  size_t in_flight = 0;
  size_t bytes = 0;
  for (const auto& slot : slots_) {
    if (slot.state == SlotState::free) continue;
    in_flight += 1;
    for (const auto& read : slot.reads) bytes += read.asked;
  }
  counts_.most_in_flight = std::max(counts_.most_in_flight, in_flight);
  counts_.most_bytes = std::max(counts_.most_bytes, bytes);
}

}  // namespace rs
