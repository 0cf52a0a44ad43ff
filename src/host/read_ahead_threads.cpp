#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/read_ahead_backends.h"
#include "host/signal_free_thread.h"

namespace rs {

namespace {

constexpr size_t READER_THREADS = 8;
constexpr size_t FILES_PER_WAKING = 4;
constexpr int OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// A regular file gives all it holds in one read: a short one met its end.
// The read is first tried on what the kernel holds in memory.
ssize_t read_at(int fd, ReadAheadBytes& read, uint64_t size, bool& from_memory) {
  const size_t expected = read.offset < size ? static_cast<size_t>(std::min<uint64_t>(read.asked, size - read.offset)) : 0;
  iovec into{read.bytes.get(), read.asked};
  const ssize_t held = preadv2(fd, &into, 1, static_cast<off_t>(read.offset), RWF_NOWAIT);
  if (held >= 0 && static_cast<size_t>(held) == expected) return held;
  from_memory = false;
  for (;;) {
    const ssize_t got = ::pread(fd, read.bytes.get(), read.asked, static_cast<off_t>(read.offset));
    if (got >= 0) return got;
    if (errno != EINTR) return -errno;
  }
}

// Each reader thread opens, states and reads one file at a time with plain
// system calls; the reader's own thread takes in what they finished.
class ThreadReadAhead : public ReadAhead {
 public:
  ThreadReadAhead() {
    for (size_t i = 0; i < READER_THREADS; ++i) threads_.push_back(signal_free_thread([this] { work(); }));
  }

  ~ThreadReadAhead() override {
    drain();
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  ReadAheadMode mode() const override { return ReadAheadMode::threads; }

 protected:
  // The slot's buffers go with the job, and come back with it.
  void begin(Slot& slot) override {
    Job job;
    job.slot = static_cast<size_t>(&slot - slots().data());
    job.folder = slot.folder;
    job.name = slot.name;
    job.size = slot.size;
    job.reads = std::move(slot.reads);
    slot.operations = 1;
    begun_.push_back(std::move(job));
  }

  // One reader is woken for every few files, and each takes files until none
  // is left.
  void send() override {
    if (begun_.empty()) return;
    const size_t wake = std::min(threads_.size(), (begun_.size() + FILES_PER_WAKING - 1) / FILES_PER_WAKING);
    {
      const std::lock_guard lock(mutex_);
      for (auto& job : begun_) waiting_.push_back(std::move(job));
    }
    begun_.clear();
    for (size_t i = 0; i < wake; ++i) work_ready_.notify_one();
  }

  void collect() override {
    std::vector<Job> finished_jobs;
    {
      const std::lock_guard lock(mutex_);
      finished_jobs.swap(finished_);
    }
    for (auto& job : finished_jobs) {
      Slot& slot = slots()[job.slot];
      slot.fd = job.fd;
      slot.reads = std::move(job.reads);
      slot.got = job.got;
      slot.from_memory = job.from_memory;
      slot.operations = 0;
      finished(slot);
    }
  }

  void wait_for(Slot& slot) override {
    collect();
    while (slot.state == SlotState::reading || slot.state == SlotState::let_go) {
      {
        std::unique_lock lock(mutex_);
        job_done_.wait(lock, [this] { return !finished_.empty(); });
      }
      collect();
    }
  }

 private:
  struct Job {
    size_t slot = 0;
    std::shared_ptr<const UniqueFd> folder;
    std::string name;
    uint64_t size = 0;
    int fd = -1;
    bool from_memory = true;
    std::array<ReadAheadBytes, READS_PER_FILE> reads;
    std::array<ssize_t, READS_PER_FILE> got{-1, -1};
  };

  static void run(Job& job) {
    job.fd = openat(job.folder->get(), job.name.c_str(), OPEN_FLAGS);
    if (job.fd < 0) return;
    job.got[0] = read_at(job.fd, job.reads[0], job.size, job.from_memory);
    if (job.got[0] <= 0) return;
    const auto next = likely_next_chunk({job.reads[0].bytes.get(), static_cast<size_t>(job.got[0])}, job.size);
    if (!next) return;
    job.reads[1] = ReadAheadBytes(*next, CHUNK);
    job.got[1] = read_at(job.fd, job.reads[1], job.size, job.from_memory);
  }

  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        job = std::move(waiting_.front());
        waiting_.pop_front();
      }
      run(job);
      job.folder.reset();
      {
        const std::lock_guard lock(mutex_);
        finished_.push_back(std::move(job));
      }
      job_done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_done_;
  std::vector<Job> begun_;
  std::deque<Job> waiting_;
  std::vector<Job> finished_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<ReadAhead> make_thread_read_ahead() { return std::make_unique<ThreadReadAhead>(); }

}  // namespace rs
