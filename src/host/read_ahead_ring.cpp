#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "host/read_ahead_backends.h"

namespace rs {

namespace {

constexpr unsigned RING_ENTRIES = 256;
// Kernel workers that may block on the disk at once, for this ring.
constexpr unsigned RING_WORKERS = 16;
constexpr int OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

enum Operation : uint64_t { OPEN, FIRST_READ, SECOND_READ, OPERATIONS };

uint64_t tag(size_t slot, Operation operation) { return slot * OPERATIONS + operation; }

// Opens and reads the files with operations of the kernel's ring, many
// handed to it in one call: what can be done at once (a name and pages the
// kernel holds) is done in that call, what has to wait for the disk goes to
// the kernel's workers, side by side, while the reader goes on. What they
// finish is taken in whenever the reader takes a file.
class RingReadAhead : public ReadAhead {
 public:
  static std::unique_ptr<ReadAhead> make() {
    auto made = std::unique_ptr<RingReadAhead>(new RingReadAhead());
    if (io_uring_queue_init(RING_ENTRIES, &made->ring_, 0) != 0) return nullptr;
    made->ready_ = true;
    std::unique_ptr<io_uring_probe, void (*)(io_uring_probe*)> probe(io_uring_get_probe_ring(&made->ring_),
                                                                     io_uring_free_probe);
    if (!probe) return nullptr;
    for (const int operation : {IORING_OP_OPENAT, IORING_OP_READ}) {
      if (!io_uring_opcode_supported(probe.get(), operation)) return nullptr;
    }
    std::array<unsigned, 2> workers{RING_WORKERS, RING_WORKERS};
    static_cast<void>(io_uring_register_iowq_max_workers(&made->ring_, workers.data()));
    return made;
  }

  ~RingReadAhead() override {
    if (!ready_) return;
    drain();
    io_uring_queue_exit(&ring_);
  }

  ReadAheadMode mode() const override { return ReadAheadMode::ring; }

 protected:
  void begin(Slot& slot) override {
    io_uring_sqe* sqe = next_entry();
    io_uring_prep_openat(sqe, slot.folder->get(), slot.name.c_str(), OPEN_FLAGS, 0);
    queue(sqe, slot, OPEN);
  }

  void send() override { submit(); }

  void collect() override {
    take_finished();
    submit();
  }

  void wait_for(Slot& slot) override {
    collect();
    while (slot.state == SlotState::reading || slot.state == SlotState::let_go) {
      io_uring_cqe* cqe = nullptr;
      if (io_uring_wait_cqe(&ring_, &cqe) != 0) continue;
      finish(*cqe);
      io_uring_cqe_seen(&ring_, cqe);
      collect();
    }
  }

 private:
  RingReadAhead() = default;

  size_t index_of(const Slot& slot) { return static_cast<size_t>(&slot - slots().data()); }

  io_uring_sqe* next_entry() {
    io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
    while (!sqe) {
      io_uring_submit(&ring_);
      sqe = io_uring_get_sqe(&ring_);
    }
    return sqe;
  }

  void queue(io_uring_sqe* sqe, Slot& slot, Operation operation) {
    io_uring_sqe_set_data64(sqe, tag(index_of(slot), operation));
    slot.operations += 1;
    unsent_.push_back(index_of(slot));
  }

  // What the kernel could not finish within the call that handed it over
  // waits for the disk.
  void submit() {
    while (!unsent_.empty()) {
      std::vector<size_t> sent;
      sent.swap(unsent_);
      io_uring_submit(&ring_);
      take_finished();
      for (const size_t i : sent) {
        if (slots()[i].operations > 0 && std::find(unsent_.begin(), unsent_.end(), i) == unsent_.end()) {
          slots()[i].from_memory = false;
        }
      }
    }
  }

  void take_finished() {
    io_uring_cqe* cqe = nullptr;
    while (io_uring_peek_cqe(&ring_, &cqe) == 0) {
      finish(*cqe);
      io_uring_cqe_seen(&ring_, cqe);
    }
  }

  void read(Slot& slot, size_t which, Operation operation) {
    auto& bytes = slot.reads[which];
    io_uring_sqe* sqe = next_entry();
    io_uring_prep_read(sqe, slot.fd, bytes.bytes.get(), static_cast<unsigned>(bytes.asked), bytes.offset);
    queue(sqe, slot, operation);
  }

  void finish(const io_uring_cqe& cqe) {
    const uint64_t data = io_uring_cqe_get_data64(&cqe);
    Slot& slot = slots()[data / OPERATIONS];
    const auto operation = static_cast<Operation>(data % OPERATIONS);
    const int result = cqe.res;
    slot.operations -= 1;
    const bool wanted = slot.state == SlotState::reading;
    switch (operation) {
      case OPEN:
        if (result < 0) break;
        slot.fd = result;
        if (!wanted) break;
        read(slot, 0, FIRST_READ);
        break;
      case FIRST_READ:
        slot.got[0] = result;
        if (result <= 0 || !wanted) break;
        if (const auto next = likely_next_chunk({slot.reads[0].bytes.get(), static_cast<size_t>(result)},
                                                slot.size)) {
          slot.reads[1] = ReadAheadBytes(*next, CHUNK);
          read(slot, 1, SECOND_READ);
        }
        break;
      case SECOND_READ:
        slot.got[1] = result;
        break;
      case OPERATIONS:
        break;
    }
    if (slot.operations == 0) finished(slot);
  }

  io_uring ring_{};
  bool ready_ = false;
  std::vector<size_t> unsent_;  // slots of the operations not yet handed over
};

}  // namespace

std::unique_ptr<ReadAhead> make_ring_read_ahead() { return RingReadAhead::make(); }

}  // namespace rs
