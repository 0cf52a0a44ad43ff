#include "support/virus_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>

#include "scan/file_image.h"
#include "scan/locate_routines.h"

namespace rs::test {

namespace {

// How a locate routine turns bytes of the file into its base, as far as the
// fixture needs to know to choose those bytes.
enum class Shape {
  fixed,              // base = add
  near_jump,          // base = J + add
  short_jump,         // base = B(1) + add
  either_jump,        // near jump: J + 3; short jump: B(1) + 2
  code_start,         // base = (W(8) + W(22)) * 16 + add
  entry,              // base = code start + W(20) + add
  header_paragraphs,  // base = W(8) * 16
  two_jumps,          // base = T + B(T + 1) + add, T = J + 3
  search,             // base 0 or 1 from the order of two words after the jump target
  word3,              // base = (W(3) / 16) * 16 + add
  signed_word1,       // base = W(1) signed + add
  stack_segment,      // base = ((W(14) - 16) * 16 + add) mod 65536
};

struct Form {
  Shape shape = Shape::fixed;
  int32_t add = 0;
};

struct Forms {
  Form com;
  Form exe;
};

constexpr Forms same(Shape shape, int32_t add) { return {{shape, add}, {shape, add}}; }
constexpr Forms split(Form com, Form exe) { return {com, exe}; }

using enum Shape;

// By locate number; entry 0 unused.
constexpr std::array<Forms, 36> locate_forms{{
    {},
    split({fixed, 0}, {code_start, 0}),            // L1
    same(header_paragraphs, 0),                    // L2
    same(fixed, 0),                                // L3
    same(entry, 0),                                // L4
    split({near_jump, -247}, {entry, -250}),       // L5
    same(near_jump, -296),                         // L6
    same(near_jump, -3),                           // L7
    split({near_jump, -442}, {code_start, 171}),   // L8
    same(near_jump, 3),                            // L9
    same(near_jump, -398),                         // L10
    same(two_jumps, 43),                           // L11
    same(near_jump, -22),                          // L12
    same(near_jump, -426),                         // L13
    split({near_jump, -253}, {entry, -256}),       // L14
    same(near_jump, 3),                            // L15
    split({near_jump, -1998}, {code_start, 0}),    // L16
    split({near_jump, -101}, {code_start, 0}),     // L17
    same(search, 0),                               // L18
    same(near_jump, 6),                            // L19
    same(near_jump, -1631),                        // L20
    same(near_jump, -1615),                        // L21
    split({near_jump, 6}, {entry, 3}),             // L22
    split({near_jump, -93}, {code_start, 0}),      // L23
    same(short_jump, 2),                           // L24
    split({near_jump, 3}, {entry, 0}),             // L25
    same(near_jump, 0),                            // L26
    same(near_jump, -16),                          // L27
    split({either_jump, 0}, {fixed, 0}),           // L28: "MZ" is neither jump
    same(entry, 3),                                // L29
    split({near_jump, 1}, {code_start, 0}),        // L30
    same(near_jump, 2),                            // L31
    same(word3, 32),                               // L32
    same(signed_word1, -4),                        // L33
    same(near_jump, 2),                            // L34
    split({stack_segment, 1359}, {code_start, 1359}),  // L35
}};

constexpr std::array<LocateRoutine, 35> locate_routines{
    L1,  L2,  L3,  L4,  L5,  L6,  L7,  L8,  L9,  L10, L11, L12, L13, L14, L15, L16, L17, L18,
    L19, L20, L21, L22, L23, L24, L25, L26, L27, L28, L29, L30, L31, L32, L33, L34, L35};

constexpr int32_t EXE_HEADER_BYTES = 28;
constexpr int32_t LARGEST_FILE = IMAGE_CHUNK_SIZE * IMAGE_MAX_CHUNKS - 1;
constexpr uint8_t NEAR_JUMP = 0xE9;
constexpr uint8_t SHORT_JUMP = 0xEB;
constexpr uint8_t SECOND_JUMP_DISPLACEMENT = 0x20;  // of the short jump at L11's first target
constexpr int32_t SEARCH_FIRST_AT = 4;               // row 33's words after the jump target
constexpr int32_t SEARCH_SECOND_AT = 10;

// The bytes a file must hold, each claimed once: a second claim of the same
// offset must agree with the first.
class Cells {
 public:
  bool put(int32_t offset, uint8_t value) {
    if (offset < 0 || offset >= LARGEST_FILE) return false;
    const auto [it, added] = cells_.try_emplace(offset, value);
    return added || it->second == value;
  }
  bool put_word(int32_t offset, uint16_t value) {
    return put(offset, static_cast<uint8_t>(value & 0xFF)) &&
           put(offset + 1, static_cast<uint8_t>(value >> 8));
  }
  bool put_bytes(int32_t offset, const Signature& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (!put(offset + static_cast<int32_t>(i), bytes[i])) return false;
    }
    return true;
  }
  bool has(int32_t offset) const { return cells_.contains(offset); }
  uint8_t at(int32_t offset) const { return has(offset) ? cells_.at(offset) : 0; }
  void overwrite(int32_t offset, uint8_t value) { cells_[offset] = value; }
  int32_t end() const { return cells_.empty() ? 0 : cells_.rbegin()->first + 1; }
  const std::map<int32_t, uint8_t>& all() const { return cells_; }

 private:
  std::map<int32_t, uint8_t> cells_;
};

bool in_range(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

bool put_near_jump(Cells& cells, uint16_t kind, int32_t displacement) {
  if (!in_range(displacement, 0, 0xFFFF)) return false;
  if (kind == KIND_COM && !cells.put(0, NEAR_JUMP)) return false;
  return cells.put_word(1, static_cast<uint16_t>(displacement));
}

bool put_short_jump(Cells& cells, uint16_t kind, int32_t displacement) {
  if (!in_range(displacement, 0, 0xFF)) return false;
  if (kind == KIND_COM && !cells.put(0, SHORT_JUMP)) return false;
  return cells.put(1, static_cast<uint8_t>(displacement));
}

bool put_cs_ip(Cells& cells, int32_t paragraphs, int32_t ip) {
  return in_range(paragraphs, 0, 0xFFFF) && in_range(ip, 0, 0xFFFF) && cells.put_word(8, 2) &&
         cells.put_word(22, static_cast<uint16_t>(paragraphs)) &&
         cells.put_word(20, static_cast<uint16_t>(ip));
}

// With 2 header paragraphs the code start is 32 + 16 × CS.
bool put_code_start(Cells& cells, int32_t start) {
  if (start < 32 || start % 16 != 0) return false;
  return put_cs_ip(cells, (start - 32) / 16, 0);
}

// Keeps a nonzero IP where it can, so that the entry depends on every field.
bool put_entry(Cells& cells, int32_t entry) {
  if (entry < 32) return false;
  const int32_t rest = entry - 32;
  const int32_t ip = rest >= 256 ? 256 + rest % 16 : rest;
  return put_cs_ip(cells, (rest - ip) / 16, ip);
}

bool put_search_words(Cells& cells, uint16_t kind, int32_t base, uint16_t jump) {
  if (base != 0 && base != 1) return false;
  const int32_t target = jump + 3;
  const uint16_t at_first = base == 0 ? 0x0D31 : 0x0531;
  const uint16_t at_second = base == 0 ? 0x0531 : 0x0D31;
  return put_near_jump(cells, kind, jump) && cells.put_word(target + SEARCH_FIRST_AT, at_first) &&
         cells.put_word(target + SEARCH_SECOND_AT, at_second);
}

bool put_two_jumps(Cells& cells, uint16_t kind, int32_t base, int32_t add) {
  const int32_t target = base - add - SECOND_JUMP_DISPLACEMENT;
  return put_near_jump(cells, kind, target - 3) && cells.put(target, SHORT_JUMP) &&
         cells.put(target + 1, SECOND_JUMP_DISPLACEMENT);
}

bool put_form(Cells& cells, const Form& form, uint16_t kind, int32_t base,
              const PlantOptions& options) {
  const int32_t value = base - form.add;
  switch (form.shape) {
    case fixed: return base == form.add;
    case near_jump: return put_near_jump(cells, kind, value);
    case short_jump: return put_short_jump(cells, kind, value);
    case either_jump:
      return options.short_jump ? put_short_jump(cells, kind, base - 2)
                                : put_near_jump(cells, kind, base - 3);
    case code_start: return put_code_start(cells, value);
    case entry: return put_entry(cells, value);
    case header_paragraphs:
      return base >= 32 && base % 16 == 0 && base / 16 <= 0x7FFF &&
             cells.put_word(8, static_cast<uint16_t>(base / 16));
    case two_jumps: return put_two_jumps(cells, kind, base, form.add);
    case search: return put_search_words(cells, kind, base, options.jump);
    case word3:
      // A remainder below 16 in W(3) that the routine has to drop.
      return value >= 0 && value % 16 == 0 && value + 5 <= 0x7FFF &&
             cells.put_word(3, static_cast<uint16_t>(value + 5));
    case signed_word1:
      return in_range(value, INT16_MIN, INT16_MAX) && (kind != KIND_COM || cells.put(0, NEAR_JUMP)) &&
             cells.put_word(1, static_cast<uint16_t>(value));
    case stack_segment:
      return in_range(base, 0, 0xFFFF) && value % 16 == 0 && in_range(value / 16 + 16, 0, 0xFFFF) &&
             cells.put_word(14, static_cast<uint16_t>(value / 16 + 16));
  }
  return false;
}

// The rest of an EXE header, around what the form claimed; the length
// fields (offsets 2 to 5) are filled in once the size is known.
bool put_exe_header(Cells& cells, std::array<bool, 6>& length_free) {
  if (!cells.put(0, 'M') || !cells.put(1, 'Z')) return false;
  for (int32_t o = 2; o < 6; ++o) length_free[o] = !cells.has(o);
  if (!cells.has(8) && !cells.has(9)) cells.put_word(8, 2);
  if (!cells.has(24) && !cells.has(25)) cells.put_word(24, EXE_HEADER_BYTES);
  for (int32_t o = 2; o < EXE_HEADER_BYTES; ++o) {
    if (!cells.has(o)) cells.put(o, 0);
  }
  return true;
}

void put_length_fields(Cells& cells, const std::array<bool, 6>& length_free, int32_t size) {
  const uint16_t last = static_cast<uint16_t>(size & 0x1FF);
  const uint16_t pages = static_cast<uint16_t>((size + 511) / 512);
  const std::array<uint8_t, 6> fields{0, 0, static_cast<uint8_t>(last & 0xFF),
                                      static_cast<uint8_t>(last >> 8),
                                      static_cast<uint8_t>(pages & 0xFF),
                                      static_cast<uint8_t>(pages >> 8)};
  for (int32_t o = 2; o < 6; ++o) {
    if (length_free[o]) cells.overwrite(o, fields[o]);
  }
}

}  // namespace

bool row_accepts(int row, uint16_t kind) {
  return (virus_table[row].kinds & (kind == KIND_EXE ? KINDS_EXE : KINDS_COM)) != 0;
}

int locate_number(int row) {
  const auto it = std::find(locate_routines.begin(), locate_routines.end(), virus_table[row].locate);
  return static_cast<int>(it - locate_routines.begin()) + 1;
}

std::optional<PlantedFile> plant_row_at(int row, uint16_t kind, int32_t base,
                                        const PlantOptions& options) {
  const Forms& forms = locate_forms[locate_number(row)];
  const Form& form = kind == KIND_COM ? forms.com : forms.exe;
  Cells cells;
  if (!put_form(cells, form, kind, base, options)) return std::nullopt;
  std::array<bool, 6> length_free{};
  if (kind == KIND_EXE && !put_exe_header(cells, length_free)) return std::nullopt;
  if (form.shape != search) {
    const VirusEntry& entry = virus_table[row];
    if (!cells.put_bytes(base + entry.offset1, entry.signature1) ||
        !cells.put_bytes(base + entry.offset2, entry.signature2)) {
      return std::nullopt;
    }
  }
  if (kind == KIND_COM && cells.at(0) == 'M' && cells.at(1) == 'Z') return std::nullopt;
  int32_t size = std::max<int32_t>(cells.end(), virus_table[row].virus_length);
  if (options.size != 0) {
    if (options.size < cells.end() || options.size > LARGEST_FILE) return std::nullopt;
    size = options.size;
  }
  if (kind == KIND_EXE) put_length_fields(cells, length_free, size);
  PlantedFile file{std::vector<uint8_t>(static_cast<size_t>(size), 0), base};
  for (const auto& [offset, value] : cells.all()) file.bytes[static_cast<size_t>(offset)] = value;
  return file;
}

std::optional<PlantedFile> plant_row(int row, uint16_t kind, const PlantOptions& options) {
  constexpr int32_t SEARCH_RANGE = 0x20000;
  for (int32_t base = options.min_base; base < options.min_base + SEARCH_RANGE; ++base) {
    if (auto file = plant_row_at(row, kind, base, options)) return file;
  }
  return std::nullopt;
}

std::vector<uint8_t> infected_com(int row) {
  const auto planted = plant_row(row, KIND_COM);
  EXPECT_TRUE(planted) << "row " << row;
  return planted ? planted->bytes : std::vector<uint8_t>{};
}

void plant_signatures(std::vector<uint8_t>& bytes, int row, int32_t base) {
  const VirusEntry& entry = virus_table[row];
  for (const auto& [offset, signature] :
       {std::pair{entry.offset1, entry.signature1}, std::pair{entry.offset2, entry.signature2}}) {
    const auto start = static_cast<size_t>(base + offset);
    if (bytes.size() < start + signature.size()) bytes.resize(start + signature.size(), 0);
    std::copy(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
  }
}

void put_word(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  if (bytes.size() < offset + 2) bytes.resize(offset + 2, 0);
  bytes[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> exe_file(const ExeFields& fields, size_t size) {
  std::vector<uint8_t> bytes(std::max<size_t>(size, EXE_HEADER_BYTES), 0);
  const auto length = static_cast<int32_t>(bytes.size());
  bytes[0] = 'M';
  bytes[1] = 'Z';
  put_word(bytes, 2, static_cast<uint16_t>(length & 0x1FF));
  put_word(bytes, 4, static_cast<uint16_t>((length + 511) / 512));
  put_word(bytes, 8, fields.header_paragraphs);
  put_word(bytes, 14, fields.initial_ss);
  put_word(bytes, 20, fields.initial_ip);
  put_word(bytes, 22, fields.initial_cs);
  put_word(bytes, 24, EXE_HEADER_BYTES);
  return bytes;
}

void load_file(std::span<const uint8_t> bytes, uint16_t extension_kind, uint16_t attributes,
               std::string_view path) {
  auto& image = file_image();
  auto& context = file_context();
  const auto size = static_cast<int32_t>(bytes.size());
  const int32_t chunks = size / IMAGE_CHUNK_SIZE + 1;
  for (int32_t c = 0; c < chunks && c < IMAGE_MAX_CHUNKS; ++c) {
    if (!image.chunks[c]) image.chunks[c] = std::make_unique<uint8_t[]>(IMAGE_CHUNK_SIZE);
    const int32_t from = c * IMAGE_CHUNK_SIZE;
    const int32_t count = std::min(IMAGE_CHUNK_SIZE, size - from);
    if (count > 0) std::memcpy(image.chunks[c].get(), bytes.data() + from, static_cast<size_t>(count));
  }
  image.filled = std::min(size, IMAGE_CHUNK_SIZE * IMAGE_MAX_CHUNKS);
  image.fault = false;
  context.path.fill(0);
  path.copy(context.path.data(), std::min(path.size(), context.path.size() - 1));
  context.attributes = attributes;
  context.size = size;
  context.kind = extension_kind;
}

}  // namespace rs::test
