#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/unique_fd.h"

namespace rs {

// Bytes of a file read at `offset`: `asked` were asked for, and fewer came
// only where the file ended.
struct ReadAheadBytes {
  ReadAheadBytes() = default;
  ReadAheadBytes(uint64_t at, size_t size) : offset(at), asked(size), bytes(new uint8_t[size]) {}
  uint64_t offset = 0;
  size_t asked = 0;
  std::unique_ptr<uint8_t[]> bytes;  // asked bytes, of which count were read
  size_t count = 0;
};

// A file opened and read before its reader asked for it: the descriptor and
// the bytes read of it.
struct ReadAheadFile {
  UniqueFd fd;
  std::vector<ReadAheadBytes> reads;
};

// The bytes a read of `count` bytes at `position` gives, from what was read
// ahead; false where the reads do not hold them all.
bool read_from_ahead(const std::vector<ReadAheadBytes>& reads, uint64_t position, std::span<uint8_t> into,
                     size_t& count);

// Where the bytes after a file's first ones that its reader most likely
// reads next begin: the entry point of an EXE program, the target of the
// near jump a COM program starts with. Nothing when they lie in the first
// chunk or past the file's end.
std::optional<uint64_t> likely_next_chunk(std::span<const uint8_t> head, uint64_t size);

// How files are read ahead: not at all, by a small pool of reader threads,
// or through the kernel's io_uring (the threads where it cannot be had).
enum class ReadAheadMode { off, threads, ring };

// The mode RETROSCAN_READ_AHEAD names ("off", "threads", "ring"); the ring
// when it names none.
ReadAheadMode read_ahead_mode_from_environment();

// A file of a folder to be read ahead: its name and its size as listed.
struct FileToRead {
  uint32_t name = 0;  // its index in the folder's names
  uint64_t size = 0;
};

// Opens and reads the first chunk of the files that a reader is about to
// open, in the order it will open them, a bounded number at a time: at most
// IN_FLIGHT files are being opened and read or wait, read, to be taken. A
// file is taken by its position in that order; the files before it, which the
// reader passed over, are let go. What is read ahead is only ever handed to
// whoever takes it, who checks that it is still the file that was meant.
// When the first files of a folder were all in memory already, no more of
// it are read ahead: the reader reads them as fast itself.
class ReadAhead {
 public:
  static constexpr size_t IN_FLIGHT = 48;
  static constexpr size_t CHUNK = 16384;
  static constexpr size_t READS_PER_FILE = 2;
  // Files handed on to the backend at once.
  static constexpr size_t BATCH = 12;
  // A folder's first files, which tell whether it is in memory.
  // Few, for a folder in memory has them read ahead and copied once more.
  static constexpr size_t JUDGED = 4;
  // The most bytes held, read ahead or being read.
  static constexpr size_t BYTES_BOUND = IN_FLIGHT * READS_PER_FILE * CHUNK;

  struct Counts {
    size_t most_in_flight = 0;
    size_t most_bytes = 0;
    uint64_t taken = 0;
    uint64_t let_go = 0;
    uint64_t waits = 0;
    uint64_t folders_in_memory = 0;
  };

  // Nothing for the mode off. The ring falls back to threads where io_uring
  // cannot be set up or lacks the operations needed.
  static std::unique_ptr<ReadAhead> make(ReadAheadMode mode);
  virtual ~ReadAhead() = default;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The mode actually used.
  virtual ReadAheadMode mode() const = 0;
  // Starts on the files `order` of the folder, whose names are `names`; what
  // was read ahead of another folder is let go.
  void start(std::shared_ptr<const UniqueFd> folder, std::shared_ptr<const std::vector<std::string>> names,
             std::vector<FileToRead> order);
  // Goes on with more files of the same folder, a folder listed in pieces:
  // what was read ahead and not taken is let go, positions count from the
  // first of `order` again, and whether the folder is read ahead at all is
  // what its first files told.
  void more(std::shared_ptr<const std::vector<std::string>> names, std::vector<FileToRead> order);
  // The file at `position` of the order, once it is read (waiting for it);
  // nothing when it was not read ahead or could not be opened.
  std::optional<ReadAheadFile> take(size_t position);
  // Lets go of everything read ahead.
  void stop();
  Counts counts() const { return counts_; }

 protected:
  enum class SlotState { free, reading, done, let_go };
  // A file given to the backend. Only the caller's thread looks at slots:
  // a backend working elsewhere hands its results over in collect().
  struct Slot {
    SlotState state = SlotState::free;
    size_t position = 0;
    std::shared_ptr<const UniqueFd> folder;  // held while the file is opened in it
    std::string name;
    uint64_t size = 0;
    int fd = -1;
    // The first chunk, and where it tells it, the one read next; got[i] the
    // count read, or -1.
    std::array<ReadAheadBytes, READS_PER_FILE> reads;
    std::array<ssize_t, READS_PER_FILE> got{};
    int operations = 0;  // the backend's, still under way
    bool from_memory = true;  // nothing of it waited for the disk
  };

  ReadAhead() = default;
  // A slot just given a file: the backend is to open and read it.
  virtual void begin(Slot& slot) = 0;
  // The slots begun since the last time are handed on all at once.
  virtual void send() = 0;
  // Takes in what the backend finished, without waiting.
  virtual void collect() = 0;
  // Waits until the slot is no longer being read.
  virtual void wait_for(Slot& slot) = 0;
  std::array<Slot, IN_FLIGHT>& slots() { return slots_; }
  // A slot the backend finished: done, or free again when it was let go.
  void finished(Slot& slot);
  // Waits for every slot, as a backend must before it goes.
  void drain();

 private:
  void let_go(Slot& slot);
  void judge(const Slot& slot, bool from_memory);
  void free_slot(Slot& slot);
  void fill();
  void count_held();

  std::array<Slot, IN_FLIGHT> slots_;
  std::shared_ptr<const UniqueFd> folder_;
  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<FileToRead> order_;
  size_t next_taken_ = 0;  // the first position the reader may still take
  size_t next_begun_ = 0;  // the first position no slot was given
  size_t judged_ = 0;      // of the folder's first files, those finished
  size_t in_memory_ = 0;   // and those that were in memory
  bool reading_on_ = true;
  Counts counts_;
};

}  // namespace rs
