/*
 * Makes clean COM and EXE hosts and turns them into inert infected samples, then reads back the
 * loaded image to compare it with the expected result. An Infector keeps the untouched host beside
 * the growing file and marks each byte put on purpose, so contradictory recipes fail. Recipes
 * usually make room first, because insertions shift later offsets, then put and encipher bytes.
 * file() fills in the EXE length fields last, on a copy.
 */
#include "support/infected_host.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "scan/file_image.h"
#include "scan/virus_table.h"
#include "support/virus_fixture.h"

namespace rs::test {

namespace {

constexpr uint8_t NEAR_JUMP = 0xE9;
constexpr uint8_t NOT_A_JUMP = 0xB4;
constexpr uint8_t OVERWRITE_MASK = 0xA5;
constexpr int32_t RELOCATION_TABLE = 0x1c;

// Six bytes are the least that hold the length words at 2 and 4.
bool is_exe(std::span<const uint8_t> bytes) {
  return bytes.size() >= 6 && bytes[0] == 'M' && bytes[1] == 'Z';
}

// Repeatable filler: the state carries on from call to call, and the top byte is used because the
// low bits of such a generator repeat quickly.
uint32_t next_random(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 24;
}

}  // namespace

uint16_t word_at(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::vector<uint8_t> com_host(size_t size, bool starts_with_jump) {
  auto bytes = pattern_bytes(size, static_cast<uint32_t>(size));
  if (starts_with_jump) {
    bytes[0] = NEAR_JUMP;
  } else if (bytes[0] == NEAR_JUMP || bytes[0] == 'M') {
    bytes[0] = NOT_A_JUMP;
  }
  return bytes;
}

std::vector<uint8_t> exe_host(size_t size, int relocations) {
  const int32_t table_end = RELOCATION_TABLE + 4 * relocations;
  // Rounds the header up to whole paragraphs: three relocations end at byte 40, giving 3
  // paragraphs or 48 bytes. The size must be at least that.
  const auto paragraphs = static_cast<uint16_t>(relocations == 0 ? 2 : (table_end + 15) / 16);
  const size_t header = size_t{paragraphs} * 16;
  auto bytes = exe_file({paragraphs, 0x0031, 0x0012, 0x0002}, size);
  const auto body = pattern_bytes(size - header, static_cast<uint32_t>(size) + 1);
  std::copy(body.begin(), body.end(), bytes.begin() + static_cast<std::ptrdiff_t>(header));
  put_word(bytes, HEADER_SP, 0x0600);
  put_word(bytes, 6, static_cast<uint16_t>(relocations));
  for (int i = 0; i < relocations; ++i) {
    const auto entry = static_cast<size_t>(RELOCATION_TABLE + 4 * i);
    // Offset first, then segment. Entry i points at load-image byte 19 + 64 * i, so no two entries
    // share a target.
    put_word(bytes, entry, static_cast<uint16_t>(0x10 * i + 3));
    put_word(bytes, entry + 2, static_cast<uint16_t>(1 + 3 * i));
  }
  return bytes;
}

Infector::Infector(std::vector<uint8_t> host, int row)
    : row_(row),
      host_(std::move(host)),
      bytes_(host_),
      claimed_(host_.size(), false),
      expected_(host_),
      declared_(static_cast<int32_t>(host_.size())),
      filler_state_(static_cast<uint32_t>(row) * 7919u + static_cast<uint32_t>(host_.size())) {}

int32_t Infector::virus_length() const { return virus_table[row_].virus_length; }

uint16_t Infector::host_word(int32_t offset) const {
  return word_at(host_, static_cast<size_t>(offset));
}

uint16_t Infector::word(int32_t offset) const {
  return word_at(bytes_, static_cast<size_t>(offset));
}

// New bytes start unclaimed, and existing claims move along with their bytes. The host and the
// expected result stay as they are.
void Infector::grow(int32_t offset, int32_t count) {
  std::vector<uint8_t> filler(static_cast<size_t>(count));
  for (auto& byte : filler) byte = static_cast<uint8_t>(next_random(filler_state_));
  bytes_.insert(bytes_.begin() + offset, filler.begin(), filler.end());
  claimed_.insert(claimed_.begin() + offset, filler.size(), false);
}

int32_t Infector::append(int32_t count) {
  const int32_t start = size();
  grow(start, count);
  declared_ += count;
  return start;
}

void Infector::prepend(int32_t count) { insert(0, count); }

void Infector::insert(int32_t offset, int32_t count) {
  grow(offset, count);
  declared_ += count;
}

// declared_ stays unchanged, so the length fields from file() leave these bytes out.
void Infector::append_undeclared(int32_t count) { grow(size(), count); }

void Infector::overwrite_start(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    // XOR with a nonzero mask guarantees a byte unlike the host's. Bytes already put are left
    // alone.
    if (!claimed_[i]) bytes_[i] = static_cast<uint8_t>(host_[i] ^ OVERWRITE_MASK);
  }
  // A host starting E8h FFh would turn into "MZ" here and then be taken for an EXE by file().
  if (bytes_[0] == 'M' && bytes_[1] == 'Z' && !claimed_[0]) bytes_[0] = NOT_A_JUMP;
}

void Infector::claim(int32_t offset, uint8_t value) {
  if (offset < 0 || offset >= size()) {
    ADD_FAILURE() << "row " << row_ << ": byte " << offset << " lies outside the file";
    return;
  }
  const auto o = static_cast<size_t>(offset);
  // Putting the same value twice is allowed; a different one fails the test, and the later value
  // stands.
  if (claimed_[o] && bytes_[o] != value) {
    ADD_FAILURE() << "row " << row_ << ": byte " << offset << " is needed twice";
  }
  bytes_[o] = value;
  claimed_[o] = true;
}

void Infector::put_byte(int32_t offset, uint8_t value) { claim(offset, value); }

void Infector::put_word(int32_t offset, uint16_t value) {
  claim(offset, static_cast<uint8_t>(value & 0xFF));
  claim(offset + 1, static_cast<uint8_t>(value >> 8));
}

void Infector::put_bytes(int32_t offset, std::span<const uint8_t> values) {
  for (size_t i = 0; i < values.size(); ++i) claim(offset + static_cast<int32_t>(i), values[i]);
}

void Infector::fill(int32_t offset, int32_t count, uint8_t value) {
  for (int32_t o = offset; o < offset + count; ++o) {
    if (!claimed_[static_cast<size_t>(o)]) claim(o, value);
  }
}

void Infector::save_host(int32_t offset, int32_t from, int32_t count) {
  // Reads the original host, so the bytes are right even after its start has been overwritten.
  put_bytes(offset,
            std::span(host_).subspan(static_cast<size_t>(from), static_cast<size_t>(count)));
}

void Infector::near_jump(uint16_t displacement) {
  put_byte(0, NEAR_JUMP);
  put_word(1, displacement);
}

void Infector::entry_at(int32_t entry) {
  const int32_t rest = entry - word_at(bytes_, 8) * 16;
  // With a 32-byte header and entry 1000, rest is 968, IP is 8 + 256 = 264 and CS is 44, since 44
  // * 16 + 264 = 968. Below 100h IP is the remainder alone, which keeps CS from going negative.
  const int32_t ip = rest % 16 + (rest >= 0x100 ? 0x100 : 0);
  put_word(HEADER_IP, static_cast<uint16_t>(ip));
  put_word(HEADER_CS, static_cast<uint16_t>((rest - ip) / 16));
}

void Infector::code_start_at(int32_t start, uint16_t ip) {
  const int32_t rest = start - word_at(bytes_, 8) * 16;
  // CS counts paragraphs, so the start must lie a multiple of 16 past the header.
  if (rest < 0 || rest % 16 != 0) ADD_FAILURE() << "row " << row_ << ": no code start at " << start;
  put_word(HEADER_IP, ip);
  put_word(HEADER_CS, static_cast<uint16_t>(rest / 16));
}

void Infector::virus_stack() {
  virus_ss();
  put_word(HEADER_SP, 0x0ffe);
}

void Infector::virus_ss() { put_word(HEADER_SS, 0x4321); }

void Infector::xor_bytes(int32_t from, int32_t count, const std::function<uint8_t(int32_t)>& key) {
  // Changes bytes without touching their claims, so whatever is to be enciphered has to be put
  // beforehand.
  for (int32_t i = 0; i < count; ++i) bytes_[static_cast<size_t>(from + i)] ^= key(i);
}

// XOR is applied whatever the order, so the word steps come down to one mask:
// byte i takes the low byte of step i's key and the high byte of step i − 1's.
void Infector::xor_word_steps(int32_t from, int32_t count,
                              const std::function<uint16_t(int32_t)>& key) {
  // One byte longer than count, for the last step's high byte: keys 1234h and 5678h give the mask
  // 34h, 6Ah, 56h.
  std::vector<uint8_t> mask(static_cast<size_t>(count) + 1, 0);
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t k = key(i);
    mask[static_cast<size_t>(i)] ^= static_cast<uint8_t>(k & 0xFF);
    mask[static_cast<size_t>(i) + 1] ^= static_cast<uint8_t>(k >> 8);
  }
  // Without steps, from may equal the file's size, where even an XOR with 0 would reach past the
  // end.
  if (count == 0) return;
  for (size_t i = 0; i < mask.size(); ++i) bytes_[static_cast<size_t>(from) + i] ^= mask[i];
}

void Infector::plant(int32_t base) {
  const VirusEntry& entry = virus_table[row_];
  // Signatures are claimed like other bytes, so where they overlap earlier ones they must agree
  // with those as they now stand.
  put_bytes(base + entry.offset1, entry.signature1);
  put_bytes(base + entry.offset2, entry.signature2);
  planted_ = true;
}

std::vector<uint8_t> Infector::file() const {
  std::vector<uint8_t> bytes = bytes_;
  if (is_exe(bytes)) {
    // 1000 declared bytes give 488 in the last page and 2 pages; 1024 give 0 and 2. The qualified
    // name is needed because the member put_word hides the free function.
    rs::test::put_word(bytes, 2, static_cast<uint16_t>(declared_ & 0x1ff));
    rs::test::put_word(bytes, 4, static_cast<uint16_t>((declared_ + 511) / 512));
  }
  return bytes;
}

std::vector<uint8_t> with_length_fields(std::vector<uint8_t> bytes) {
  if (is_exe(bytes)) {
    // Counts the real size, unlike file(), which uses the declared one.
    const auto size = static_cast<int32_t>(bytes.size());
    put_word(bytes, 2, static_cast<uint16_t>(size & 0x1ff));
    put_word(bytes, 4, static_cast<uint16_t>((size + 511) / 512));
  }
  return bytes;
}

std::vector<uint8_t> image_contents() {
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(file_context().size, 0)));
  const bool fault = file_image().fault;
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = image_byte(static_cast<int32_t>(i));
  // Puts the flag back, so reading the image does not change what a test sees of the repair.
  file_image().fault = fault;
  return bytes;
}

std::vector<uint8_t> image_as_written() {
  auto bytes = image_contents();
  return file_context().kind == KIND_EXE ? with_length_fields(std::move(bytes)) : bytes;
}

void load_matched(std::span<const uint8_t> bytes, uint16_t kind, int32_t base,
                  uint16_t virus_length) {
  // The load comes first, so the facts set below hold whatever it leaves in the context.
  load_file(bytes, kind);
  auto& context = file_context();
  context.kind = kind;
  context.base = base;
  context.virus_length = virus_length;
}

}  // namespace rs::test
