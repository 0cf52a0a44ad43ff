#pragma once

#include <cstdint>

namespace rs {

// The repair routines of the virus table: each rebuilds the clean host inside
// the file image and returns 1, or 0 when it cannot.
uint16_t R1();
uint16_t R2();
uint16_t R3();
uint16_t R4();
uint16_t R5();
uint16_t R6();
uint16_t R7();
uint16_t R8();
uint16_t R9();
uint16_t R10();
uint16_t R11();
uint16_t R12();
uint16_t R13();
uint16_t R14();
uint16_t R15();
uint16_t R16();
uint16_t R17();
uint16_t R18();
uint16_t R19();
uint16_t R20();
uint16_t R21();
uint16_t R22();
uint16_t R23();
uint16_t R24();
uint16_t R25();
uint16_t R26();
uint16_t R27();
uint16_t R28();
uint16_t R29();
uint16_t R30();
uint16_t R31();
uint16_t R32();
uint16_t R33();
uint16_t R34();
uint16_t R35();
uint16_t R36();
uint16_t R37();
uint16_t R38();
uint16_t R39();
uint16_t R40();
uint16_t R41();
uint16_t R42();
uint16_t R43();
uint16_t R44();
uint16_t R45();
uint16_t R46();
uint16_t R47();
uint16_t R48();
uint16_t R49();
uint16_t R50();
uint16_t R51();
uint16_t R52();
uint16_t R53();
uint16_t R54();
uint16_t R55();
uint16_t R56();
uint16_t R57();
uint16_t R58();
uint16_t R59();
uint16_t R60();
uint16_t R61();

}  // namespace rs
