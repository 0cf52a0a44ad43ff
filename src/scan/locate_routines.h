#pragma once

#include <cstdint>

namespace rs {

// The locate routines of the virus table: each gives the base from which its
// rows' signature offsets count.
int32_t L1();
int32_t L2();
int32_t L3();
int32_t L4();
int32_t L5();
int32_t L6();
int32_t L7();
int32_t L8();
int32_t L9();
int32_t L10();
int32_t L11();
int32_t L12();
int32_t L13();
int32_t L14();
int32_t L15();
int32_t L16();
int32_t L17();
int32_t L18();
int32_t L19();
int32_t L20();
int32_t L21();
int32_t L22();
int32_t L23();
int32_t L24();
int32_t L25();
int32_t L26();
int32_t L27();
int32_t L28();
int32_t L29();
int32_t L30();
int32_t L31();
int32_t L32();
int32_t L33();
int32_t L34();
int32_t L35();

}  // namespace rs
