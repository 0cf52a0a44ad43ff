/*
 * Carries bytes between callers and a DOS handle, converting line ends in text mode. gets and read
 * pull single bytes from next_byte, which has fill load the next block whenever the buffer runs
 * out, while write goes straight to the handle without buffering. The constructor runs only after
 * a successful open, so open_ starts true and close clears it.
 */
#include "platform/dos_stream.h"

#include <string>

namespace rs {

namespace {
constexpr size_t READ_BLOCK = 4096;
constexpr int CTRL_Z = 0x1A;
}  // namespace

std::string dos_text_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::unique_ptr<DosStream> DosStream::open(Dos& dos, std::string_view path, std::string_view mode) {
  if (mode.empty()) return nullptr;
  const bool text = mode.find('b') == std::string_view::npos;
  OpenMode open_mode;
  if (mode.front() == 'r') {
    open_mode = OpenMode::read;
  } else if (mode.front() == 'w') {
    open_mode = OpenMode::create;
  } else {
    return nullptr;
  }
  uint16_t handle = 0;
  if (dos.open(path, open_mode, handle) != DosError::none) return nullptr;
  return std::unique_ptr<DosStream>(new DosStream(dos, handle, text));
}

DosStream::DosStream(Dos& dos, uint16_t handle, bool text) : dos_(dos), handle_(handle), text_(text) {}

// A destructor has no one to tell that the close failed.
DosStream::~DosStream() { static_cast<void>(close()); }

// A read error counts as the end of the file; at_end_ then keeps later calls from asking DOS
// again.
bool DosStream::fill() {
  if (at_end_) return false;
  buffer_.resize(READ_BLOCK);
  size_t count = 0;
  if (dos_.read(handle_, buffer_, count) != DosError::none || count == 0) {
    at_end_ = true;
    buffer_.clear();
    return false;
  }
  buffer_.resize(count);
  position_ = 0;
  return true;
}

int DosStream::next_byte() {
  for (;;) {
    if (position_ >= buffer_.size() && !fill()) return -1;
    const int c = buffer_[position_++];
    if (!text_) return c;
    if (c == CTRL_Z) {
      // Latches the end, so bytes after the Ctrl-Z stay unread even when the caller reads again.
      at_end_ = true;
      buffer_.clear();
      position_ = 0;
      return -1;
    }
    if (c != '\r') return c;
    // The LF of a pair may open the next block: with CR as byte 4095, the refill puts LF at
    // position 0, still unread. A CR that ends the file is returned as it is.
    if (position_ >= buffer_.size() && !fill()) return '\r';
    if (buffer_[position_] == '\n') continue;
    return '\r';
  }
}

bool DosStream::gets(char* buffer, size_t size) {
  if (!open_ || size == 0) return false;
  size_t n = 0;
  // Leaves room for the zero; a size of 1 stores only that and returns false.
  while (n + 1 < size) {
    const int c = next_byte();
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n > 0;
}

size_t DosStream::read(std::span<uint8_t> into) {
  if (!open_) return 0;
  size_t n = 0;
  while (n < into.size()) {
    const int c = next_byte();
    if (c < 0) break;
    into[n++] = static_cast<uint8_t>(c);
  }
  return n;
}

bool DosStream::write(std::string_view text) {
  if (!open_) return false;
  std::string out;
  if (text_) {
    out = dos_text_bytes(text);
    text = out;
  }
  size_t count = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  // Both counts are of converted bytes: "a\n" must write 3 in text mode.
  return dos_.write(handle_, {bytes, text.size()}, count) == DosError::none && count == text.size();
}

bool DosStream::close() {
  if (!open_) return true;
  // Cleared before the DOS call, so a failed close is not repeated by the destructor.
  open_ = false;
  return dos_.close(handle_) == DosError::none;
}

}  // namespace rs
