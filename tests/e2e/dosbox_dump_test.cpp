// A memory dump taken the way a user takes one: a small program, assembled
// here, run inside an emulated DOS, writes the first megabyte to a file.
// Before that it puts the two signatures of one resident virus into its own
// block and those of another into the shell's environment, a block below the
// first one DOS names that chains into it. The scan must start where DOS's
// own list of lists says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "memscan/memory_scan.h"
#include "support/memory_builder.h"

namespace rs::test {
namespace {

constexpr int IN_OWN_BLOCK = 26;       // a virus of the chain of blocks
constexpr int IN_ENVIRONMENT = 22;     // another one

bool tools_available() {
  return run_process({"sh", "-c", "command -v dosbox && command -v nasm"}).status == 0;
}

// Records of an offset from a block's control block and 7 bytes, ended by FFFFh.
std::string signature_records(int entry) {
  const MemorySignature& s = memory_signatures.at(static_cast<size_t>(entry));
  std::ostringstream text;
  auto record = [&](uint16_t offset, const std::array<uint8_t, 7>& bytes) {
    text << "        dw " << offset << "\n        db ";
    for (size_t i = 0; i < bytes.size(); ++i) text << (i ? ", " : "") << int{bytes[i]};
    text << "\n";
  };
  record(s.offset1, s.signature1);
  record(s.offset2, s.signature2);
  text << "        dw 0FFFFh\n";
  return text.str();
}

// Writes LOL.BIN (ES:BX of INT 21h AH=52h) and MEM.BIN (0000:0000 to F000:FFFF).
std::string dumper_source() {
  return R"(        org 100h
        mov ah, 52h
        int 21h
        mov [lists], bx
        mov [lists + 2], es
        mov es, [16h]             ; the shell's PSP
        mov ax, [es:2Ch]          ; its environment
        dec ax
        mov es, ax
        mov si, in_environment
        call plant
        mov ax, cs
        dec ax
        mov es, ax
        mov si, in_own_block
        call plant
        mov dx, lists_name
        mov si, lists
        mov cx, 4
        call write_file
        mov dx, memory_name
        call create
        xor si, si
.chunk: push ds
        mov ds, si
        xor dx, dx
        mov cx, 8000h
        mov ah, 40h
        int 21h
        mov dx, 8000h
        mov cx, 8000h
        mov ah, 40h
        int 21h
        pop ds
        add si, 1000h
        jnz .chunk
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
plant:  lodsw
        cmp ax, 0FFFFh
        je .done
        mov di, ax
        mov cx, 7
        rep movsb
        jmp plant
.done:  ret
create: push cx
        mov ah, 3Ch
        xor cx, cx
        int 21h
        mov bx, ax
        pop cx
        ret
write_file:
        call create
        mov dx, si
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        ret
lists_name  db 'LOL.BIN', 0
memory_name db 'MEM.BIN', 0
lists       dw 0, 0
in_environment:
)" + signature_records(IN_ENVIRONMENT) +
         "in_own_block:\n" + signature_records(IN_OWN_BLOCK);
}

uint16_t word_at(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

std::string hex(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04Xh", value);
  return text;
}

using DosboxDumpTest = EndToEndTest;

TEST_F(DosboxDumpTest, TheScanStartsAtTheFirstBlockDosNames) {
  if (!tools_available()) GTEST_SKIP() << "dosbox or nasm is not installed";
  const std::string dos_c = work.file("dos");
  std::filesystem::create_directories(dos_c);
  std::ofstream(work.file("dumper.asm")) << dumper_source();
  const ProcessResult assembled =
      run_process({"nasm", "-f", "bin", "-o", dos_c + "/DUMPER.COM", work.file("dumper.asm")});
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const ProcessResult dos = run_process(
      {"dosbox", "-noconsole", "-c", "mount c " + dos_c, "-c", "c:", "-c", "DUMPER.COM", "-c", "exit"},
      {work.path(), {"HOME=" + work.path(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}});
  ASSERT_EQ(dos.status, 0) << dos.out << dos.err;

  const std::vector<uint8_t> dump = read_file(dos_c + "/MEM.BIN");
  ASSERT_EQ(dump.size(), Memory::SIZE);
  const std::vector<uint8_t> lists = read_file(dos_c + "/LOL.BIN");
  ASSERT_EQ(lists.size(), 4u);
  const uint32_t list_address = Memory::linear(word_at(lists, 2), word_at(lists, 0));
  const uint16_t first_block = word_at(dump, list_address - 2);
  const uint16_t psp = [&] {
    for (uint32_t segment = 0x0050; segment < 0xA000; ++segment) {
      const uint32_t at = segment * 16 + 8;
      if (std::equal(at + dump.begin(), at + 6 + dump.begin(), "DUMPER")) return static_cast<uint16_t>(segment + 1);
    }
    return uint16_t{0};
  }();
  ASSERT_NE(psp, 0) << "the dumper's own block";

  const std::string after_file = work.file("after.bin");
  const BatchRun run = batch({"--memory", dos_c + "/MEM.BIN", "--memory-out", after_file, "C:\\"});
  ASSERT_EQ(run.status(), 3) << run.err();
  EXPECT_TRUE(contains(run.err(), "first memory control block " + hex(first_block) + ", named by DOS's list of lists"))
      << run.err();
  const MemoryChanges expected = expected_changes(static_cast<uint16_t>(psp - 1),
                                                  {{0x3c8, {0x2E, 0xFF, 0x2E, 0x2E, 0x00}},
                                                   {0x237, {0xE9, 0x90, 0x00}},
                                                   {0x3d3, {0x00, 0x00}}});
  EXPECT_EQ(memory_writes(dump, read_file(after_file), expected), expected)
      << "the dumper's block is neutralised, the shell's environment left alone";
}

}  // namespace
}  // namespace rs::test
