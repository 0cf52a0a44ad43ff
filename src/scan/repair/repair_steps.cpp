#include "scan/repair/repair_steps.h"

namespace rs::repair {

void step_refused() { file_image().fault = true; }

void cut(int32_t o, int32_t n) {
  // image_cut itself would lower the size for an offset past the end and
  // would take a count of 0x8000 or more as negative, or another count.
  if (o < 0 || n < 0 || n > CUT_LIMIT || o > S() - n) {
    step_refused();
    return;
  }
  image_cut(o, static_cast<int16_t>(n));
}

void cut_end(int32_t n) { cut(S() - n, n); }

void truncate_at(int32_t o) { cut(o, S() - o); }

void restore_start3(int32_t x) {
  image_set_word(0, W(x));
  image_set_byte(2, B(x + 2));
}

void set_jump_target(int32_t x) { image_set_word(1, low16(W(x) - 0x103)); }

void copy_bytes(int32_t to, int32_t from, int32_t count) {
  for (int32_t i = 0; i < count; ++i) image_set_byte(to + i, B(from + i));
}

void copy_words(int32_t to, int32_t from, int32_t count, int32_t step) {
  for (int32_t i = 0; i < count; ++i) image_set_word(to + i * step, W(from + i * step));
}

int32_t exe_declared_size() {
  const int32_t pages = W(EXE_PAGES);
  const int32_t last = W(EXE_LAST_PAGE);
  int32_t length = pages * 512;
  if (last != 0) length -= 512 - last;
  return length;
}

void size_from_header() {
  const int32_t declared = exe_declared_size();
  // Past the loaded bytes the chunks hold what an earlier file left there.
  if (declared < 0 || declared > file_image().filled) {
    step_refused();
    return;
  }
  file_context().size = declared;
}

void set_length_fields() {
  image_set_word(EXE_LAST_PAGE, low16(S() & 0x1ff));
  image_set_word(EXE_PAGES, low16((S() + 511) / 512));
}

int32_t entry_offset() {
  const int32_t paragraphs = int32_t{W(EXE_HEADER_PARAGRAPHS)} + W(EXE_CS);
  return paragraphs * 16 + W(EXE_IP);
}

void restore_exe_registers(int32_t ss_at, int32_t sp_at, int32_t ip_at, int32_t cs_at) {
  image_set_word(EXE_SS, W(ss_at));
  image_set_word(EXE_SP, W(sp_at));
  restore_entry(ip_at, cs_at);
}

void restore_entry(int32_t ip_at, int32_t cs_at) {
  image_set_word(EXE_IP, W(ip_at));
  image_set_word(EXE_CS, W(cs_at));
}

}  // namespace rs::repair
