#pragma once

#include "common/common_parts.h"
#include "ui/screen.h"

namespace rs {

// The program's state up to the ui (see CommonParts).
struct UiParts : CommonParts {
  PartState<UiState> ui;
};

}  // namespace rs
