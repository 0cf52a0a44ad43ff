/*
 * Lays out memory as a program started from DOS's command line would find it: interrupt vectors,
 * BIOS data, DOS's list of lists and a chain of memory blocks for system data, shell, environment
 * and program. Each block goes at the segment put_block returned for the one before, and the
 * program's takes what is left. load_monitor_before_program works on such a layout: it needs the
 * program segment to be set, puts a resident monitor where the program was and moves the program
 * up.
 */
#include "platform/machine/clean_dos_memory.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/machine/memory_chain.h"
#include "platform/machine/monitor_placement.h"
#include "platform/pc.h"

namespace rs {
namespace {

constexpr uint16_t BIOS_SEGMENT = 0xF000;
constexpr uint16_t BIOS_IRET = 0xFF53;
constexpr uint16_t DOS_BIOS_SEGMENT = 0x0070;
constexpr uint16_t DOS_KERNEL_SEGMENT = 0x0100;
constexpr uint16_t LIST_OF_LISTS_OFFSET = 0x0026;
constexpr uint16_t FIRST_BLOCK = 0x0700;
constexpr uint16_t DOS_OWNER = 0x0008;

constexpr uint16_t SYSTEM_DATA_PARAGRAPHS = 0x00FF;  // buffers, files, FCBs
constexpr uint16_t SHELL_PARAGRAPHS = 0x00A0;
constexpr uint16_t ENVIRONMENT_PARAGRAPHS = 0x0010;
constexpr uint16_t MONITOR_PARAGRAPHS = 0x0040;

constexpr std::string_view PROGRAM_NAME = "RETROSCN";
// Strings each ending in a zero, and one zero more (the literal's own) to end them.
constexpr char SHELL_ENVIRONMENT[] = "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\DOS\0PROMPT=$P$G\0";

// Where each interrupt vector points; later rows override earlier ones.
struct VectorRange {
  uint8_t first;
  uint8_t last;
  FarPointer handler;
};

constexpr VectorRange VECTORS[] = {
    {0x00, 0xFF, {BIOS_SEGMENT, BIOS_IRET}},  // nothing claims it
    {0x08, 0x08, {BIOS_SEGMENT, 0xFEA5}},     // timer
    {0x09, 0x09, {BIOS_SEGMENT, 0xE987}},     // keyboard
    {0x10, 0x10, {BIOS_SEGMENT, 0xF065}},     // video
    {0x11, 0x11, {BIOS_SEGMENT, 0xF84D}},     // equipment
    {0x12, 0x12, {BIOS_SEGMENT, 0xF841}},     // memory size
    {0x13, 0x13, {BIOS_SEGMENT, 0xEC59}},     // disk
    {0x14, 0x14, {BIOS_SEGMENT, 0xE739}},     // serial
    {0x15, 0x15, {BIOS_SEGMENT, 0xF859}},     // system services
    {0x16, 0x16, {BIOS_SEGMENT, 0xE82E}},     // keyboard services
    {0x17, 0x17, {BIOS_SEGMENT, 0xEFD2}},     // printer
    {0x19, 0x19, {BIOS_SEGMENT, 0xE6F2}},     // bootstrap
    {0x1A, 0x1A, {BIOS_SEGMENT, 0xFE6E}},     // clock
    {0x1B, 0x1B, {DOS_BIOS_SEGMENT, 0x0126}}, // Ctrl-Break, taken by DOS
    {0x1D, 0x1D, {BIOS_SEGMENT, 0xF0A4}},     // video parameters
    {0x1E, 0x1E, {0x0000, 0x0522}},           // diskette parameters, copied low by DOS
    {0x1F, 0x1F, {BIOS_SEGMENT, 0xFA6E}},     // graphics characters
    {0x20, 0x21, {DOS_KERNEL_SEGMENT, 0x1460}},
    {0x25, 0x28, {DOS_KERNEL_SEGMENT, 0x14A0}},
    {0x29, 0x29, {DOS_BIOS_SEGMENT, 0x0140}}, // fast console output
    {0x2A, 0x2F, {DOS_KERNEL_SEGMENT, 0x14C0}},
};

void put_vectors(Memory& memory, uint16_t shell_psp) {
  for (const VectorRange& range : VECTORS) {
    // The counter is wider than a byte: a uint8_t could never pass the FFh that ends the first
    // row, and the loop would not stop. INT 13h has its offset at 4Ch and its segment at 4Eh.
    for (unsigned number = range.first; number <= range.last; ++number) {
      memory.set_word(0, static_cast<uint16_t>(number * 4), range.handler.offset);
      memory.set_word(0, static_cast<uint16_t>(number * 4 + 2), range.handler.segment);
    }
  }
  // Terminate, Ctrl-C and critical error: the shell's own handlers.
  for (unsigned number = 0x22; number <= 0x24; ++number) {
    // INT 22h to 24h point to 0142h to 0144h in the shell's segment. This has to follow the table,
    // whose first row sends them to the IRET.
    memory.set_word(0, static_cast<uint16_t>(number * 4), static_cast<uint16_t>(0x0120 + number));
    memory.set_word(0, static_cast<uint16_t>(number * 4 + 2), shell_psp);
  }
}

void put_text(Memory& memory, uint16_t segment, uint16_t offset, std::string_view text) {
  for (char c : text) memory.set_byte(segment, offset++, static_cast<uint8_t>(c));
}

void put_bios(Memory& memory, uint8_t video_mode) {
  // The opcode of IRET, so an interrupt that nothing claims returns at once.
  memory.set_byte(BIOS_SEGMENT, BIOS_IRET, 0xCF);
  put_text(memory, BIOS_SEGMENT, 0xFFF5, "01/10/86");
  memory.set_byte(BIOS_SEGMENT, 0xFFFE, 0xFC);  // model: AT
  const bool mono = video_mode == 7;
  const uint16_t bios_data = 0x0040;
  memory.set_word(bios_data, 0x00, 0x03F8);  // COM1
  memory.set_word(bios_data, 0x02, 0x02F8);  // COM2
  memory.set_word(bios_data, 0x08, 0x0378);  // LPT1
  memory.set_word(bios_data, 0x10, mono ? 0x4471 : 0x4461);  // 2 floppies, 2 serial, a printer, the display
  memory.set_word(Memory::BIOS_MEMORY_SIZE_WORD, 640);
  // Head and tail are equal, which is what empty means. Both point at the buffer's start, 1Eh,
  // which is also stored at 80h below, with its end, 3Eh, at 82h.
  memory.set_word(bios_data, 0x1A, 0x001E);  // keyboard buffer, empty
  memory.set_word(bios_data, 0x1C, 0x001E);
  memory.set_byte(bios_data, 0x49, video_mode);
  memory.set_word(bios_data, 0x4A, 80);
  memory.set_word(bios_data, 0x4C, 0x1000);
  memory.set_word(bios_data, 0x60, 0x0607);
  memory.set_word(bios_data, 0x63, mono ? 0x03B4 : 0x03D4);
  memory.set_byte(bios_data, 0x75, 1);  // hard disks
  memory.set_word(bios_data, 0x80, 0x001E);
  memory.set_word(bios_data, 0x82, 0x003E);
  memory.set_byte(bios_data, 0x84, 24);
}

// DOS's list of lists, with the segment of the first memory control block in
// the word in front of it and the NUL device at its end.
void put_dos(Memory& memory) {
  const uint16_t lists = LIST_OF_LISTS_OFFSET;
  memory.set_word(DOS_KERNEL_SEGMENT, lists - 2, FIRST_BLOCK);
  memory.set_word(DOS_KERNEL_SEGMENT, lists + 0x10, 512);  // largest sector
  memory.set_byte(DOS_KERNEL_SEGMENT, lists + 0x20, 3);    // block devices
  memory.set_byte(DOS_KERNEL_SEGMENT, lists + 0x21, 5);    // LASTDRIVE=E
  // The NUL device's header begins here, inside the list itself: link, attributes, and 10 bytes
  // in, at 2Ch, the name padded to eight characters.
  memory.set_word(DOS_KERNEL_SEGMENT, lists + 0x22, 0x0000);  // NUL: next device 0070:0000
  memory.set_word(DOS_KERNEL_SEGMENT, lists + 0x24, DOS_BIOS_SEGMENT);
  memory.set_word(DOS_KERNEL_SEGMENT, lists + 0x26, 0x8004);
  put_text(memory, DOS_KERNEL_SEGMENT, lists + 0x2C, "NUL     ");
}

// Returns the segment after the block.
uint16_t put_block(Memory& memory, uint16_t segment, uint8_t mark, uint16_t owner,
                   uint16_t paragraphs, std::string_view name) {
  memory.set_byte(segment, 0, mark);
  memory.set_word(segment, 1, owner);
  memory.set_word(segment, 3, paragraphs);
  for (uint16_t i = 0; i < 8; ++i) {
    memory.set_byte(segment, static_cast<uint16_t>(8 + i), i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
  }
  // The size leaves out the block's own header paragraph, hence the 1: 0700h + 1 + 00FFh = 0800h,
  // where the shell's block goes.
  return static_cast<uint16_t>(segment + 1 + paragraphs);
}

void put_psp(Memory& memory, uint16_t psp, uint16_t parent, uint16_t environment) {
  memory.set_word(psp, 0x00, 0x20CD);  // INT 20h
  memory.set_word(psp, 0x02, Memory::CONVENTIONAL_END_SEGMENT);
  memory.set_word(psp, 0x16, parent);
  memory.set_word(psp, 0x2C, environment);
  // An empty command tail: length 0, then the carriage return that ends it.
  memory.set_byte(psp, 0x80, 0);
  memory.set_byte(psp, 0x81, 0x0D);
}

// The block is owned by the PSP one segment above it and runs to the end of conventional memory.
// program_block_is_ours checks the mark, owner and name written here, so the two must change
// together.
void put_program_block(Memory& memory, uint16_t block, uint16_t parent) {
  const auto psp = static_cast<uint16_t>(block + 1);
  put_block(memory, block, BLOCK_MARK_LAST, psp, static_cast<uint16_t>(Memory::CONVENTIONAL_END_SEGMENT - psp),
            PROGRAM_NAME);
  put_psp(memory, psp, parent, 0);
}

}  // namespace

void build_clean_dos_memory(Pc& machine) {
  Memory& memory = machine.memory;
  // The functions below write only some fields of each structure and count on the rest being 0.
  std::ranges::fill(memory.bytes(), 0);
  uint16_t block = put_block(memory, FIRST_BLOCK, BLOCK_MARK_NEXT, DOS_OWNER, SYSTEM_DATA_PARAGRAPHS, "SD");
  const auto shell = static_cast<uint16_t>(block + 1);
  block = put_block(memory, block, BLOCK_MARK_NEXT, shell, SHELL_PARAGRAPHS, "COMMAND");
  const auto environment = static_cast<uint16_t>(block + 1);
  block = put_block(memory, block, BLOCK_MARK_NEXT, shell, ENVIRONMENT_PARAGRAPHS, "");
  // The shell is its own parent, which ends the line of parents.
  put_psp(memory, shell, shell, environment);
  // The size is given because a view made from the pointer alone would stop at the first zero,
  // after COMSPEC. The 48 bytes have to fit the environment's 16 paragraphs, 256 bytes.
  put_text(memory, environment, 0, {SHELL_ENVIRONMENT, sizeof SHELL_ENVIRONMENT});
  put_program_block(memory, block, shell);
  put_vectors(memory, shell);
  put_bios(memory, machine.video.mode());
  put_dos(memory);
  machine.dos.set_list_of_lists({DOS_KERNEL_SEGMENT, LIST_OF_LISTS_OFFSET});
  machine.dos.set_program_segment(static_cast<uint16_t>(block + 1));
}

bool program_block_is_ours(const Pc& machine) {
  const Memory& memory = machine.memory;
  const uint16_t psp = machine.dos.program_segment();
  const auto block = static_cast<uint16_t>(psp - 1);
  // A PSP of 0 is ruled out before memory is read, as block has then wrapped round to FFFFh.
  if (psp == 0 || memory.byte(block, 0) != BLOCK_MARK_LAST || memory.word(block, 1) != psp) return false;
  for (uint16_t i = 0; i < PROGRAM_NAME.size(); ++i) {
    if (memory.byte(block, static_cast<uint16_t>(8 + i)) != static_cast<uint8_t>(PROGRAM_NAME[i])) return false;
  }
  return true;
}

void load_monitor_before_program(Pc& machine) {
  Memory& memory = machine.memory;
  const auto block = static_cast<uint16_t>(machine.dos.program_segment() - 1);
  // Read before the monitor's paragraphs are filled with zeros, since the old PSP lies among them.
  const uint16_t parent = memory.word(static_cast<uint16_t>(block + 1), 0x16);
  const auto monitor = static_cast<uint16_t>(block + 1);
  // After build_clean_dos_memory the old program block at 08B2h becomes the monitor's, and the
  // program's follows at 08B2h + 1 + 40h = 08F3h, with its PSP at 08F4h.
  const uint16_t program_block = put_block(memory, block, BLOCK_MARK_NEXT, monitor, MONITOR_PARAGRAPHS, "RSMON");
  std::ranges::fill(memory.bytes().subspan(Memory::linear(monitor, 0), MONITOR_PARAGRAPHS * 16u), 0);
  put_psp(memory, monitor, parent, 0);
  put_program_block(memory, program_block, parent);
  machine.dos.set_program_segment(static_cast<uint16_t>(program_block + 1));

  // The monitor hooks the disk interrupt and keeps the vector it replaced.
  const FarPointer control_block = {monitor, MONITOR_CONTROL_OFFSET};
  // The old vector has to be copied before the writes below replace it; otherwise the monitor
  // would keep its own address as the previous handler.
  memory.set_word(monitor, MONITOR_CONTROL_OFFSET + 8, memory.word(0, 0x13 * 4));
  memory.set_word(monitor, MONITOR_CONTROL_OFFSET + 10, memory.word(0, 0x13 * 4 + 2));
  memory.set_word(0, 0x13 * 4, MONITOR_CONTROL_OFFSET + 0x10);
  memory.set_word(0, 0x13 * 4 + 2, monitor);
  place_monitor(machine, control_block);
}

}  // namespace rs
