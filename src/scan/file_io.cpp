#include "scan/file_io.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include "common/findings.h"
#include "common/program_exit.h"
#include "disk/disk_state.h"
#include "platform/pc.h"
#include "scan/file_image.h"
#include "ui/disk_error_prompt.h"
#include "ui/screen.h"

namespace rs {

namespace {

constexpr int CHOICE_PROGRAM_EXIT = 0;
constexpr int CHOICE_TRY_AGAIN = 1;
constexpr uint16_t PROTECTING_BITS = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM;

std::span<uint8_t> chunk(int slot, size_t bytes) { return {file_image().chunks[slot].get(), bytes}; }

// The file-write error prompt, in the disk-error prompt's window. Returns the
// item chosen; ending the program does not return.
int file_write_error_prompt(int16_t code) {
  // The prompt has always asked DOS for the date first; nothing uses it.
  static_cast<void>(pc().dos.date());
  const DiskProblem problem = code == 0   ? DiskProblem::medium
                              : code == 2 ? DiskProblem::not_ready
                                          : DiskProblem::other;
  const int choice = disk_problem_ask(problem, 0);
  window_close();
  if (choice == CHOICE_PROGRAM_EXIT) program_exit();
  return choice;
}

// Why a file that could not be opened is not examined.
NotExamined open_failure(DosError error) {
  if (error == DosError::encrypted) return NotExamined::encrypted;
  if (error == DosError::unsupported_method) return NotExamined::unsupported_method;
  return NotExamined::unreadable;
}

// A file that is not loaded is not examined; the findings' listener hears
// why. A volume label is no file, and is never opened as one.
int not_loaded(const char* path, NotExamined why) {
  if (!(file_context().attributes & ATTR_VOLUME_LABEL)) findings().not_examined(Examined::file, path, why);
  return 0;
}

}  // namespace

// A path that does not fit FileContext.path is not loaded, like any other
// file that cannot be read.
int file_load(const char* path, uint16_t kind, uint8_t attributes, int32_t size) {
  auto& context = file_context();
  file_image().open_error = DosError::none;
  context.attributes = attributes;
  const size_t length = std::strlen(path);
  if (length >= FILE_PATH_BYTES) return not_loaded(path, NotExamined::path_too_long);
  std::copy_n(path, length + 1, context.path.begin());
  context.kind = kind;
  context.size = size;
  return image_load(path);
}

// The file stays open and its chunks are read as the match touches them.
// The drive's size of the open file must be the listed one; chunk 0, which
// every match reads first, is read here, so that a file that no longer has
// that size by the time it is read fails the load when its bytes show it.
int image_load(const char* path) {
  auto& image = file_image();
  const int32_t size = file_context().size;
  image_close_file();
  image.filled = 0;
  image.unread = 0;
  image.read_failed = false;
  image.size_changed = false;
  image.too_large = false;
  // One chunk more than the bytes fill, so 655,360 bytes are already too many.
  const int32_t needed = size / IMAGE_CHUNK_SIZE + 1;
  if (size < 0 || needed > IMAGE_MAX_CHUNKS) {
    image.too_large = true;
    return 0;
  }
  for (int slot = 0; slot < needed; ++slot) {
    auto& chunk_slot = image.chunks[slot];
    if (!chunk_slot) chunk_slot.reset(new (std::nothrow) uint8_t[IMAGE_CHUNK_SIZE]);
    if (!chunk_slot) return not_loaded(path, NotExamined::no_memory);
  }
  uint16_t handle = 0;
  image.open_error = pc().dos.open(path, OpenMode::read, handle);
  if (image.open_error != DosError::none) {
    return not_loaded(path, open_failure(image.open_error));
  }
  uint32_t file_size = 0;
  if (pc().dos.seek(handle, SeekOrigin::end, 0, file_size) != DosError::none) {
    static_cast<void>(pc().dos.close(handle));
    return not_loaded(path, NotExamined::unreadable);
  }
  if (file_size != static_cast<uint32_t>(size)) {
    static_cast<void>(pc().dos.close(handle));
    return not_loaded(path, NotExamined::changed);
  }
  image.file = handle;
  image.file_bytes = size;
  image.filled = size;
  image.unread = (uint64_t{1} << needed) - 1;
  if (image_fetch(0)) return 1;
  image.filled = 0;
  return not_loaded(path, image_read_failure());
}

// The new content replaces the file only when all of it was written: a write
// that stores less abandons the replacement, and the old file stays whole.
// Bytes the image does not hold (beyond what was loaded) are never written,
// and nothing is when the copy of the original that the PC keeps first
// could not be made.
SaveResult image_save() {
  auto& context = file_context();
  auto& image = file_image();
  SaveResult saved;
  if (context.size > image.filled || !image_read_all()) return saved;
  if (pc().host.in_backup_folder(context.path.data())) {
    saved.error = DosError::inside_backup_folder;
    return saved;
  }
  saved.error = pc().host.keep_original(context.path.data(), saved.backup, saved.backup_refused);
  if (saved.error != DosError::none) return saved;
  // From the open on, the answer goes with the critical error the drive gave,
  // and a disk image that is only read names the form it is kept in.
  const auto ended = [&saved, &context](DosError error) {
    saved.error = error;
    saved.critical_error = disk_state().critical_error_code;
    if (error == DosError::inside_decoded_image) {
      const auto place = pc().host.host_place(context.path.data());
      saved.image_form = place && !place->form.empty() ? place->form : "a form other than raw sectors";
    }
    return saved;
  };
  uint16_t handle = 0;
  DosError opened = DosError::none;
  for (;;) {
    disk_state().critical_error_code = -1;
    opened = pc().dos.open(context.path.data(), OpenMode::replace, handle);
    const int16_t code = disk_state().critical_error_code;
    if (code == -1) break;
    if (file_write_error_prompt(code) != CHOICE_TRY_AGAIN) return ended(DosError::general_failure);
  }
  if (opened != DosError::none) return ended(opened);
  int32_t remaining = context.size;
  for (int slot = 0; remaining > 0; ++slot) {
    const int32_t bytes = std::min(remaining, IMAGE_CHUNK_SIZE);
    remaining -= bytes;
    size_t count = 0;
    const DosError error = pc().dos.write(handle, chunk(slot, static_cast<size_t>(bytes)), count);
    if (error != DosError::none || count < static_cast<size_t>(bytes)) {
      pc().dos.abandon(handle);
      return ended(error != DosError::none ? error : DosError::disk_full);
    }
  }
  const bool other_names = pc().dos.leaves_other_names(handle);
  if (const DosError closed = pc().dos.close(handle); closed != DosError::none) return ended(closed);
  saved.other_names_kept = other_names;
  // A file written whole is saved, even when its attributes cannot be set.
  static_cast<void>(pc().dos.set_attributes(context.path.data(), context.attributes));
  return ended(DosError::none);
}

std::span<const uint8_t> image_head(const char* path) {
  const auto& image = file_image();
  if (!image.chunks[0] || (image.unread & 1) != 0 || std::strcmp(file_context().path.data(), path) != 0) return {};
  return {image.chunks[0].get(), static_cast<size_t>(std::clamp(image.filled, 0, IMAGE_CHUNK_SIZE))};
}

SaveResult file_write_back() {
  auto& context = file_context();
  if (context.kind == KIND_EXE) {
    image_set_word(2, static_cast<uint16_t>(context.size & 0x1FF));
    image_set_word(4, static_cast<uint16_t>((context.size + 511) / 512));
  }
  const bool protecting = (context.attributes & PROTECTING_BITS) != 0;
  // Attributes that cannot be cleared make the save below fail by themselves.
  if (protecting) static_cast<void>(pc().dos.set_attributes(context.path.data(), 0));
  SaveResult saved = image_save();
  if (protecting) static_cast<void>(pc().dos.set_attributes(context.path.data(), context.attributes));
  return saved;
}

}  // namespace rs
