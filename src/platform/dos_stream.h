#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace rs {

// The bytes a text-mode stream writes for a text: each LF becomes CR LF.
std::string dos_text_bytes(std::string_view text);

// A run-time library stream over a DOS file handle. In text mode a read turns
// CR LF into LF and stops at Ctrl-Z, and a write turns LF into CR LF.
class DosStream {
 public:
  // mode as the C library takes it: "r", "rb", "w", "wb", "w+t", "w+b".
  [[nodiscard]] static std::unique_ptr<DosStream> open(Dos& dos, std::string_view path,
                                                        std::string_view mode);
  ~DosStream();
  DosStream(const DosStream&) = delete;
  DosStream& operator=(const DosStream&) = delete;

  // fgets: at most size - 1 characters, up to and including a line feed, then
  // a terminating zero. False at the end of the file with nothing read.
  [[nodiscard]] bool gets(char* buffer, size_t size);
  // fread of bytes; returns how many were read.
  [[nodiscard]] size_t read(std::span<uint8_t> into);
  // fputs; false when the drive took fewer bytes.
  [[nodiscard]] bool write(std::string_view text);
  // fclose; false when the close failed. Also done by the destructor.
  [[nodiscard]] bool close();

 private:
  DosStream(Dos& dos, uint16_t handle, bool text);
  int next_byte();
  bool fill();

  Dos& dos_;
  uint16_t handle_;
  bool text_;
  bool open_ = true;
  bool at_end_ = false;
  std::vector<uint8_t> buffer_;
  size_t position_ = 0;
};

}  // namespace rs
