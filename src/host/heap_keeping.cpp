#include "host/heap_keeping.h"

#include <malloc.h>

namespace rs {

namespace {

constexpr int KEPT_FREED = 4 << 20;

}  // namespace

void heap_keep_freed() { static_cast<void>(mallopt(M_TRIM_THRESHOLD, KEPT_FREED)); }

}  // namespace rs
