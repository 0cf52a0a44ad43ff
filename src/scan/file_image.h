#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos_types.h"

namespace rs {

inline constexpr int32_t IMAGE_CHUNK_SIZE = 16384;
inline constexpr int IMAGE_MAX_CHUNKS = 40;
inline constexpr size_t FILE_PATH_BYTES = 100;  // 99 characters and the terminator

inline constexpr uint16_t KIND_EXE = 0;
inline constexpr uint16_t KIND_COM = 1;

// The file under test, whole, in chunks of 16384 bytes taken as files need
// them and kept for the later files of the run.
struct FileImage {
  std::array<std::unique_ptr<uint8_t[]>, IMAGE_MAX_CHUNKS> chunks;
  // Bytes from offset 0 that hold the file's own content: chunks are never
  // cleared, so what lies beyond is what an earlier file left there.
  int32_t filled = 0;
  // Set by any access outside the file's bytes: such a read gives 0 and such
  // a write is dropped. Whoever looks at it clears it first.
  bool fault = false;
  // How the last image_save ended: the drive's answer where it wrote nothing
  // (none when it wrote), and whether the file's other names (hard links)
  // kept the old bytes where it wrote.
  DosError save_error = DosError::none;
  bool other_names_kept = false;
  // Where the copy of the original that the last image_save had kept went
  // (empty when none was asked for), or why it could not be kept.
  std::string original_kept_at;
  std::string original_not_kept;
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
