#include "report/tallies.h"

namespace rs {

ScanTallies& scan_tallies() {
  static ScanTallies tallies;
  return tallies;
}

}  // namespace rs
