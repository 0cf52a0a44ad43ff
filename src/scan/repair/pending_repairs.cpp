/*
 * Defines R1 to R61 as functions that return 0 without reading or changing the file image.
 * repair_until_clean calls a routine through the matching row of virus_table and takes the 0 as a
 * failure: it gives 0 at once and does not match again. The names and signatures are those of the
 * definitions in the other repair files, so a program can link either this set or those, not both.
 * A routine newly declared in repair_routines.h and used by the table needs a definition here too
 * wherever this set is linked.
 */
#include "scan/repair/repair_routines.h"

namespace rs {

// Stand-ins until the repair routines arrive from their own branch: each
// declines the repair.
uint16_t R1() { return 0; }
uint16_t R2() { return 0; }
uint16_t R3() { return 0; }
uint16_t R4() { return 0; }
uint16_t R5() { return 0; }
uint16_t R6() { return 0; }
uint16_t R7() { return 0; }
uint16_t R8() { return 0; }
uint16_t R9() { return 0; }
uint16_t R10() { return 0; }
uint16_t R11() { return 0; }
uint16_t R12() { return 0; }
uint16_t R13() { return 0; }
uint16_t R14() { return 0; }
uint16_t R15() { return 0; }
uint16_t R16() { return 0; }
uint16_t R17() { return 0; }
uint16_t R18() { return 0; }
uint16_t R19() { return 0; }
uint16_t R20() { return 0; }
uint16_t R21() { return 0; }
uint16_t R22() { return 0; }
uint16_t R23() { return 0; }
uint16_t R24() { return 0; }
uint16_t R25() { return 0; }
uint16_t R26() { return 0; }
uint16_t R27() { return 0; }
uint16_t R28() { return 0; }
uint16_t R29() { return 0; }
uint16_t R30() { return 0; }
uint16_t R31() { return 0; }
uint16_t R32() { return 0; }
uint16_t R33() { return 0; }
uint16_t R34() { return 0; }
uint16_t R35() { return 0; }
uint16_t R36() { return 0; }
uint16_t R37() { return 0; }
uint16_t R38() { return 0; }
uint16_t R39() { return 0; }
uint16_t R40() { return 0; }
uint16_t R41() { return 0; }
uint16_t R42() { return 0; }
uint16_t R43() { return 0; }
uint16_t R44() { return 0; }
uint16_t R45() { return 0; }
uint16_t R46() { return 0; }
uint16_t R47() { return 0; }
uint16_t R48() { return 0; }
uint16_t R49() { return 0; }
uint16_t R50() { return 0; }
uint16_t R51() { return 0; }
uint16_t R52() { return 0; }
uint16_t R53() { return 0; }
uint16_t R54() { return 0; }
uint16_t R55() { return 0; }
uint16_t R56() { return 0; }
uint16_t R57() { return 0; }
uint16_t R58() { return 0; }
uint16_t R59() { return 0; }
uint16_t R60() { return 0; }
uint16_t R61() { return 0; }

}  // namespace rs
