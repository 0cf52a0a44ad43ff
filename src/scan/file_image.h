#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/findings.h"
#include "platform/dos_types.h"

namespace rs {

inline constexpr int32_t IMAGE_CHUNK_SIZE = 16384;
inline constexpr int IMAGE_MAX_CHUNKS = 40;
inline constexpr size_t FILE_PATH_BYTES = 100;  // 99 characters and the terminator

inline constexpr uint16_t KIND_EXE = 0;
inline constexpr uint16_t KIND_COM = 1;

// The file under test in chunks of 16384 bytes, taken as files need them and
// kept for the later files of the run. A chunk gets its bytes from the file,
// still open, when an accessor first touches it: a match reads only the few
// places its rows look at.
struct FileImage {
  std::array<std::unique_ptr<uint8_t[]>, IMAGE_MAX_CHUNKS> chunks;
  // Bytes from offset 0 that hold the file's own content, or will once their
  // chunk is read: chunks are never cleared, so what lies beyond is what an
  // earlier file left there.
  int32_t filled = 0;
  // Bit c: chunk c has yet to be read from `file`.
  uint64_t unread = 0;
  // The DOS handle of the file under test while chunks wait for its bytes.
  std::optional<uint16_t> file;
  // The file's size, as its listing gave it, when it was opened.
  int32_t file_bytes = 0;
  // A chunk could not be read, or the file no longer had its size
  // (size_changed): the file's check ends as a failed load does.
  bool read_failed = false;
  bool size_changed = false;
  // Set by any access outside the file's bytes: such a read gives 0 and such
  // a write is dropped. Whoever looks at it clears it first.
  bool fault = false;
  // The drive's answer when the last load could not open its file.
  DosError open_error = DosError::none;
  // The last load refused its file as too big for the image. Whether that
  // leaves the file not examined waits for the walk: a disk image or an
  // archive that big is walked as a folder.
  bool too_large = false;
};

// The facts about the file under test.
struct FileContext {
  std::array<char, FILE_PATH_BYTES> path{};
  uint16_t attributes = 0;
  int32_t size = 0;
  uint16_t kind = KIND_COM;
  uint16_t virus_number = 0;
  uint16_t virus_length = 0;
  int32_t base = 0;
  uint16_t forced_match = 0;
  uint16_t header_mismatch = 0;
};

// The one image and context of the program.
FileImage& file_image();
FileContext& file_context();

void image_reset();
void image_free();

// Reads chunk `slot` from the open file when it has yet to be read. False,
// and the file's check failed, when it cannot be read whole.
bool image_fetch(int slot);
// Reads every chunk the image's bytes still wait for, as a repair or a
// rewrite needs the whole file; the file is closed after. False when one
// cannot be read.
bool image_read_all();
// Why the file's check ended when a chunk could not be read.
NotExamined image_read_failure();
// Ends the use of the file under test: it is closed, and chunks not yet read
// stay unread for good.
void image_close_file();

uint8_t image_byte(int32_t offset);
uint16_t image_word(int32_t offset);
uint32_t image_dword(int32_t offset);
void image_set_byte(int32_t offset, uint32_t value);
void image_set_word(int32_t offset, uint16_t value);
void image_set_dword(int32_t offset, uint32_t value);

// Removes count bytes from offset on; the tail moves down and the image gets
// count bytes shorter. A negative count would lengthen the image: it is
// refused, changes nothing and sets the fault flag.
void image_cut(int32_t offset, int16_t count);

}  // namespace rs
