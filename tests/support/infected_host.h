#pragma once

#include "support/test_bytes.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace rs::test {

// Inert "infected" files made from clean hosts by doing what a repair routine
// undoes: filler bytes stand for the virus body, the host bytes the virus
// keeps are put where the routine reads them, enciphered where the routine
// deciphers, and the row's signatures are planted at the base the row's
// locate routine finds. Nothing in such a file is code.

// A clean COM host of `size` bytes. With `starts_with_jump` it begins with a
// near jump (E9h), as the hosts of the routines that only rewrite the jump's
// displacement must; otherwise its first byte is neither E9h nor 'M'.
std::vector<uint8_t> com_host(size_t size, bool starts_with_jump = false);

// A clean EXE host of `size` bytes (a multiple of 16), length fields that fit,
// stack and entry point of its own, and `relocations` relocation entries.
std::vector<uint8_t> exe_host(size_t size, int relocations = 0);

// The initial registers of an EXE header: SS, SP, IP and CS.
inline constexpr int32_t HEADER_SS = 0x0e;
inline constexpr int32_t HEADER_SP = 0x10;
inline constexpr int32_t HEADER_IP = 0x14;
inline constexpr int32_t HEADER_CS = 0x16;

class Infector {
 public:
  // Starts from the host unchanged; the infection is for the virus of `row`.
  Infector(std::vector<uint8_t> host, int row);

  int row() const { return row_; }
  int32_t virus_length() const;
  const std::vector<uint8_t>& host() const { return host_; }
  uint16_t host_word(int32_t offset) const;
  int32_t size() const { return static_cast<int32_t>(bytes_.size()); }
  // A word of the infected file as it stands.
  uint16_t word(int32_t offset) const;

  // Virus filler: appended (returns where it starts), put in front of
  // everything, inserted at an offset, or written over the host's first bytes
  // (each then differs from the host's own).
  int32_t append(int32_t count);
  void prepend(int32_t count);
  void insert(int32_t offset, int32_t count);
  void overwrite_start(int32_t count);
  // Bytes past the length an EXE header declares: appended, never counted.
  void append_undeclared(int32_t count);

  // Bytes the virus puts on purpose. Two different values for one byte are a
  // fault of the recipe and fail the test.
  void put_byte(int32_t offset, uint8_t value);
  void put_word(int32_t offset, uint16_t value);
  void put_bytes(int32_t offset, std::span<const uint8_t> values);
  // The bytes from offset to offset + count − 1 not put yet become `value`.
  void fill(int32_t offset, int32_t count, uint8_t value);
  // The host's bytes from `from` on, kept by the virus at `offset`.
  void save_host(int32_t offset, int32_t from, int32_t count);
  // A host header word kept at `offset`.
  void save_host_word(int32_t offset, int32_t field) { put_word(offset, host_word(field)); }

  // E9h and the displacement at offset 0.
  void near_jump(uint16_t displacement);
  // The infected EXE header runs the virus: CS and IP so that the entry point
  // lies at `entry`, or its code segment starts at `start` with this IP.
  void entry_at(int32_t entry);
  void code_start_at(int32_t start, uint16_t ip = 7);
  // The virus's own stack in the infected header.
  void virus_stack();
  void virus_ss();

  // Enciphering, applied to the bytes as they stand: byte `from` + i XORed
  // with key(i), or a word XOR at every byte step, step i XORing key(i) into
  // the word at `from` + i.
  void xor_bytes(int32_t from, int32_t count, const std::function<uint8_t(int32_t)>& key);
  void xor_word_steps(int32_t from, int32_t count, const std::function<uint16_t(int32_t)>& key);

  // The row's signatures at base + offset1 and base + offset2.
  void plant(int32_t base);
  // For a row that matches through its locate routine alone: nothing to plant.
  void match_without_signatures() { planted_ = true; }
  bool planted() const { return planted_; }

  // The infected file; an EXE's length fields then declare what append and
  // insert added.
  std::vector<uint8_t> file() const;
  // What a repair must give back, after the write-back's length rule: the
  // host unless the recipe says otherwise.
  std::vector<uint8_t>& expected() { return expected_; }

 private:
  void claim(int32_t offset, uint8_t value);
  void grow(int32_t offset, int32_t count);

  int row_;
  std::vector<uint8_t> host_;
  std::vector<uint8_t> bytes_;
  std::vector<bool> claimed_;
  std::vector<uint8_t> expected_;
  int32_t declared_ = 0;
  uint32_t filler_state_ = 0;
  bool planted_ = false;
};

// Applies the write-back's rule to an EXE image (words 2 and 4 from the size).
std::vector<uint8_t> with_length_fields(std::vector<uint8_t> bytes);

// The image's bytes from 0 to size − 1, as the write-back would store them:
// with the length rule when the image is an EXE.
std::vector<uint8_t> image_as_written();

// The image's bytes from 0 to size − 1.
std::vector<uint8_t> image_contents();

// Loads bytes and sets the facts a match leaves for the repair routine, for
// tests that call a routine directly.
void load_matched(std::span<const uint8_t> bytes, uint16_t kind, int32_t base,
                  uint16_t virus_length);

uint16_t word_at(std::span<const uint8_t> bytes, size_t offset);

}  // namespace rs::test
