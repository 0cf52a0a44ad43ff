#include "scan/file_image.h"
#include "scan/virus_table.h"

namespace rs {

// One infection per pass, the lowest matching row first. A repair that says
// it worked but leaves its row matching would loop for ever: after
// REPAIR_PASS_LIMIT passes the file counts as not repaired.
int repair_until_clean() {
  for (int count = 1; count <= REPAIR_PASS_LIMIT; ++count) {
    const int row = file_context().virus_number - 1;
    if (row < 0 || row >= VIRUS_COUNT) return 0;
    if (virus_table[row].repair() == 0) return 0;
    if (virus_match(0) == 0) return count;
  }
  return 0;
}

}  // namespace rs
