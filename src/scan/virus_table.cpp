#include "scan/virus_table.h"

#include <cstddef>

#include "scan/locate_routines.h"
#include "scan/repair/repair_routines.h"

namespace rs {

namespace {

consteval uint8_t hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  throw "a signature is written in upper-case hexadecimal digits";
}

// Seven bytes as a listing shows them, "9C 80 FC E0 75 05 B8"; any other
// text does not compile.
consteval Signature hex(const char (&text)[SIGNATURE_BYTES * 3]) {
  Signature bytes{};
  for (size_t i = 0; i < SIGNATURE_BYTES; ++i) {
    if (i > 0 && text[i * 3 - 1] != ' ') throw "the bytes of a signature are one blank apart";
    bytes[i] = static_cast<uint8_t>(hex_digit(text[i * 3]) * 16 + hex_digit(text[i * 3 + 1]));
  }
  return bytes;
}

constexpr uint16_t EXE = KINDS_EXE;
constexpr uint16_t COM = KINDS_COM;
constexpr uint16_t UNTESTED = KINDS_UNTESTED;

}  // namespace

// A row: signature 1 and its offset, signature 2 and its offset (offsets
// count from the base the row's locate routine gives), the virus length, the
// kinds of file it infects, its repair and its locate routine. Row r is virus
// number r + 1, named by message 104 + r; the comment gives the row and the
// name the message file has for it.
const std::array<VirusEntry, VIRUS_COUNT> virus_table{{
    {hex("9C 80 FC E0 75 05 B8"),  603, hex("2E 83 3E 1F 00 02 75"),  542, 1808, EXE | COM,      R1,  L1},   //  0 1808-A (COM, EXE)
    {hex("9C 80 FC DE 74 12 3D"),  287, hex("2E FF 06 44 05 2E 81"), 1350, 1488, EXE | UNTESTED, R2,  L2},   //  1 1488 (EXE)
    {hex("DD 74 0B 3D 00 4B 74"),  191, hex("58 58 B8 00 01 2E A3"),  205,  897, COM | UNTESTED, R3,  L3},   //  2 897 (COM)
    {hex("BF 95 00 BE CB 00 B9"),  680, hex("E4 60 3C 53 75 06 2E"),  414, 1536, EXE,            R4,  L4},   //  3 1536-A (EXE)
    {hex("81 3F 45 58 75 F1 B8"),  875, hex("81 3E 46 06 48 D5 74"),  503, 1618, EXE,            R5,  L4},   //  4 1618 (EXE)
    {hex("C7 84 2F 08 DC FF C6"),  341, hex("E8 9F 00 72 1C 8B D6"),  537, 2930, EXE | COM,      R6,  L5},   //  5 2930 (COM, EXE)
    {hex("FA 8B EC E8 00 00 5B"),  299, hex("31 34 31 24 46 4C 75"),  325, 1701, COM,            R7,  L6},   //  6 1701-A (COM)
    {hex("B9 05 00 8B 05 89 07"),   31, hex("2E 8B 36 01 01 83 EE"),    6, 1168, COM,            R8,  L7},   //  7 1168 (COM)
    {hex("26 80 3E 7F 03 FF 75"),   30, hex("8B DA 43 80 3F 2E 74"),  181,  642, EXE,            R9,  L4},   //  8 642 (EXE)
    {hex("26 A1 4E 00 3D 70 00"),   47, hex("2D 80 00 A3 03 00 03"),  101,  656, EXE,            R9,  L4},   //  9 656 (EXE)
    {hex("80 FC E1 75 05 B8 00"), 1068, hex("F6 C3 08 74 1E F6 C3"), 1024, 2080, EXE | COM,      R10, L1},   // 10 2080 (COM, EXE)
    {hex("8B 04 A3 00 01 8A 44"),  878, hex("05 10 00 01 44 02 58"),  862, 3066, EXE | COM,      R6,  L5},   // 11 3066 (COM, EXE)
    {hex("E8 08 0B E8 D0 0A E8"),  569, hex("B0 FF E6 21 2E C6 06"),  621, 4096, EXE | COM,      R11, L8},   // 12 4096 (COM, EXE)
    {hex("8B F2 81 C6 0A 00 BF"),    5, hex("B9 88 02 8B D6 81 EA"),  389,  648, COM,            R12, L9},   // 13 648-A (COM)
    {hex("B4 0E 2C 01 8A D0 CD"),   45, hex("3C 01 75 11 B4 0E B2"),   82,  405, COM,            R13, L3},   // 14 405 (COM)
    {hex("9C 80 FC E0 75 05 B8"),  606, hex("2E 83 3E 23 00 02 75"),  545, 1813, EXE | COM,      R14, L1},   // 15 1813 (COM, EXE)
    {hex("91 01 33 FF B9 2A 02"),  483, hex("8B D3 B8 02 3D CD 44"),   45,  554, COM,            R15, L10},  // 16 554 (COM)
    {hex("B4 1A BA 18 01 CD 21"),   16, hex("B8 02 3D BA 36 01 CD"),   81,  432, COM,            R16, L11},  // 17 432 (COM)
    {hex("80 FC FF 75 05 B8 00"),  723, hex("80 3E 0E 00 01 75 2E"),  535, 1631, EXE | COM,      R1,  L1},   // 18 1631 (COM, EXE)
    {hex("B8 0F FF CD 21 3D 01"),  103, hex("BE 21 04 B9 05 00 E8"),  367, 1205, EXE,            R17, L1},   // 19 1205 (EXE)
    {hex("2E FE 0E 6F 02 75 F4"),  239, hex("B9 78 02 B4 40 9C 2E"),  469,  632, EXE,            R9,  L4},   // 20 632 (EXE)
    {hex("8A 44 0B 88 44 12 8B"),   64, hex("8A 44 12 A2 00 01 8B"),  116,  867, COM,            R18, L12},  // 21 867 (COM)
    {hex("BB 00 01 2E 8B 04 2E"),  452, hex("E8 00 00 5D 81 ED 1E"),  488, 1864, COM,            R19, L13},  // 22 1864 (COM)
    {hex("5E 81 EE 03 01 83 FE"),  260, hex("32 C2 D0 CA 2E 88 07"),  297, 1514, EXE | COM,      R20, L14},  // 23 1514 (COM, EXE)
    {hex("B4 2F CD 21 89 5C 00"),   33, hex("B4 40 B9 88 02 89 F2"),  387,  648, COM,            R21, L15},  // 24 648-B (COM)
    {hex("BF 00 01 BE 00 07 F3"),  474, hex("80 FC 11 74 BC 80 FC"),  613, 1536, COM,            R3,  L3},   // 25 1536-B (COM)
    {hex("BB 2C 00 F8 B8 03 C6"), 2068, hex("03 16 20 00 52 2E FF"), 2054, 2885, EXE | COM,      R22, L16},  // 26 2885 (COM, EXE)
    {hex("B4 52 CD 21 26 8B 47"),   72, hex("A3 86 00 B8 67 03 26"),  206, 1636, EXE,            R23, L4},   // 27 1636 (EXE)
    {hex("2D 10 00 50 B8 EC 01"),  227, hex("B4 09 BA 18 01 CD 21"),  242,  556, COM,            R24, L9},   // 28 556 (COM)
    {hex("8C C0 07 3D 34 12 74"),  130, hex("BF 00 01 BE B3 06 03"),  168, 1715, EXE | COM,      R25, L1},   // 29 1715 (COM, EXE)
    {hex("80 FC E4 75 04 B4 04"),  605, hex("B8 02 06 B7 87 B9 05"),  555, 1808, EXE | COM,      R26, L1},   // 30 1808-B (COM, EXE)
    {hex("8B 36 01 01 81 C6 06"), 2295, hex("3D E0 33 75 04 B0 E0"), 2031, 2800, COM,            R27, L9},   // 31 2800 (COM)
    {hex("3D 21 25 74 C0 3D 27"),  762, hex("9C E8 6B 03 9D 2E FF"),  681, 1800, EXE | COM,      R28, L17},  // 32 1800 (COM, EXE)
    {hex("3D 21 25 74 C0 3D 27"),    0, hex("9C E8 6B 03 9D 2E FF"),    0,   16, COM,            R29, L18},  // 33 16 (COM)
    {hex("A1 C5 00 3D 7F 39 75"),   11, hex("D0 2E 8B 47 FB 2E FF"),   84, 1212, COM,            R30, L19},  // 34 1212 (COM)
    {hex("8B 0E 0E 01 03 C8 89"),    7, hex("8E 57 FB 8B 67 F9 FB"),   99,  132, COM,            R31, L19},  // 35 132 (COM)
    {hex("A1 C5 00 3D 7F 39 75"),   11, hex("8A 87 27 01 2E A2 00"),   86, 1339, COM,            R32, L19},  // 36 1339 (COM)
    {hex("A1 C5 00 3D 7F 39 75"),   12, hex("8A 87 61 03 2E A2 00"),   83, 1498, COM,            R33, L19},  // 37 1498-A (COM)
    {hex("B8 03 C5 CD 21 5B 72"),   16, hex("8A 87 51 03 2E A2 00"),   79, 1498, COM,            R34, L19},  // 38 1498-B (COM)
    {hex("B8 03 C5 CD 21 5B 72"), 1648, hex("8A 87 77 0A 2E A2 00"), 1708, 1498, COM,            R35, L20},  // 39 1498-C (COM)
    {hex("B8 03 C5 CD 21 5B 72"), 1632, hex("8A 87 07 0A 2E A2 00"), 1651, 1498, COM,            R36, L21},  // 40 1498-D (COM)
    {hex("BE 0A 00 03 F3 BF 00"),   20, hex("F8 B8 03 C6 CD 21 5B"),   67,   69, EXE | COM,      R37, L22},  // 41 69-A (COM, EXE)
    {hex("BE 0A 00 03 F3 BF 00"),   14, hex("F8 B8 03 C6 CD 21 5B"),   61,   69, EXE | COM,      R37, L22},  // 42 69-B (COM, EXE)
    {hex("BE 0A 00 03 F3 BF 00"),   46, hex("F8 B8 03 C6 CD 21 5B"),   93,   69, EXE | COM,      R37, L22},  // 43 69-C (COM, EXE)
    {hex("81 C6 B5 07 8C C3 83"),   31, hex("BF 00 01 81 C6 BD 07"),   77, 1959, EXE | COM,      R38, L23},  // 44 1959 (COM, EXE)
    {hex("8C C8 05 00 10 8E C0"),    1, hex("01 BE 00 01 33 FF B9"),   11,  122, COM,            R39, L24},  // 45 122-A (COM)
    {hex("8C C8 05 00 10 8E C0"),    0, hex("BA 5F 02 B4 1A CD 21"),   21,  122, COM,            R40, L24},  // 46 122-B (COM)
    {hex("B8 5A A5 CD 21 3D A5"),   30, hex("26 C7 06 84 00 A7 00"),   95,  651, EXE | COM,      R41, L25},  // 47 651 (COM, EXE)
    {hex("8D AF D5 01 B8 24 35"),   36, hex("8D 77 06 B9 05 00 F3"),   79,  353, COM,            R42, L26},  // 48 353 (COM)
    {hex("8D AF E9 01 B8 24 35"),   39, hex("8D 77 09 B9 05 00 F3"),   85,  367, COM,            R42, L27},  // 49 367 (COM)
    {hex("B4 13 CD 2F 1E 52 CD"),   17, hex("B4 52 CD 21 06 BE F8"),   61,  512, COM,            R13, L3},   // 50 512 (COM)
    {hex("FC 8B F2 81 C6 0A 00"),    4, hex("B4 30 CD 21 3C 00 75"),   21,  627, COM,            R43, L28},  // 51 627 (COM)
    {hex("FC 8B F2 83 C6 0A BF"),    4, hex("B4 30 CD 21 3C 00 75"),   20,  623, COM,            R43, L28},  // 52 623 (COM)
    {hex("83 EB 18 FC 8D 37 BF"),    7, hex("B4 30 CD 21 3C 00 75"),   29,  435, COM,            R44, L28},  // 53 435-A (COM)
    {hex("3B 08 81 EE 03 01 03"),  137, hex("BE 3F 08 81 EE 03 01"),  171,  435, EXE,            R45, L29},  // 54 435-B (EXE)
    {hex("EA 06 81 EE 03 01 03"),  150, hex("BE EE 06 81 EE 03 01"),  184,  435, EXE,            R46, L29},  // 55 435-C (EXE)
    {hex("A1 01 01 40 B1 04 D3"),   37, hex("A1 0C 00 2E A3 00 01"),   68,  435, EXE | COM,      R47, L30},  // 56 435-D (COM, EXE)
    {hex("81 C6 AC 00 BF 00 01"),    1, hex("BF 00 F8 B9 00 08 FC"),   54,  435, COM,            R48, L19},  // 57 435-E (COM)
    {hex("A1 58 00 A3 4C 01 26"),  135, hex("72 03 E9 56 FF B4 4E"),  430,  708, COM,            R49, L3},   // 58 708 (COM)
    {hex("E8 00 00 5B 81 EB A3"),  118, hex("53 B8 21 35 CD 21 8B"),  192, 1701, COM,            R50, L31},  // 59 1701-B (COM)
    {hex("8D 36 03 01 33 C9 33"),  500, hex("A2 A8 02 B4 0E B2 02"),  650, 1332, COM,            R51, L3},   // 60 1332 (COM)
    {hex("5F 83 EF 03 E8 00 00"),  124, hex("0C BA 46 00 B4 09 CD"),  266,  765, COM,            R52, L9},   // 61 765 (COM)
    {hex("CC 55 8B 2E 01 01 81"),   29, hex("FF 76 07 FF 76 09 73"),  529,  857, COM,            R53, L9},   // 62 857 (COM)
    {hex("0E E8 00 00 FA 8B EC"),    9, hex("89 46 02 81 46 00 28"),   19, 1539, COM,            R54, L3},   // 63 1539 (COM)
    {hex("BD 00 00 8B D7 81 C2"),   43, hex("B4 40 B9 03 00 8B D7"),  297,  534, COM,            R55, L9},   // 64 534 (COM)
    {hex("8B D7 81 C2 06 00 B9"),   43, hex("CA A0 01 B8 01 57 CD"),  297,  507, COM,            R56, L9},   // 65 507 (COM)
    {hex("8C CA 2E 03 16 05 01"),    0, hex("75 E1 E9 76 FF 83 C4"),  185,  909, COM,            R57, L32},  // 66 909 (COM)
    {hex("94 35 E5 9F F9 A5 8F"),    5, hex("B6 A4 FA 32 2D A2 2E"),  387,  879, COM,            R49, L3},   // 67 879 (COM)
    {hex("E8 13 00 73 06 E8 65"),   22, hex("B4 4E B9 23 00 8B D6"),  899,  941, COM,            R58, L9},   // 68 941 (COM)
    {hex("81 EE 0F 01 8B AC 0B"),   11, hex("B8 01 43 33 C9 CD 21"),   91,  333, COM,            R59, L33},  // 69 333 (COM)
    {hex("8B EC E8 00 00 5B 81"),    2, hex("F6 87 2A 01 01 74 0F"),   13, 1704, COM,            R60, L34},  // 70 1704-A (COM)
    {hex("8B CD E8 00 00 5B 81"),    2, hex("F6 87 2A 01 01 74 0F"),   13, 1704, COM,            R60, L34},  // 71 1704-B (COM)
    {hex("8E D8 E8 5D 00 80 3E"),    7, hex("2E 8B 2E A1 05 03 E8"),  144, 1554, EXE | COM,      R61, L35},  // 72 1554 (COM, EXE)
}};

}  // namespace rs
